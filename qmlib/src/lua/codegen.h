// The code generator driven by the parser.
#pragma once

#include "lua/lexer.h"
#include "lua/opcodes.h"
#include "lua/parser.h"

// Marks the end of a jump list.
#define NO_JUMP (-1)

// Binary operators; the first nine map in order onto OP_ADD .. OP_POW.
enum BinOpr
{
    OPR_ADD,
    OPR_SUB,
    OPR_MULT,
    OPR_DIV,
    OPR_BAND,
    OPR_BOR,
    OPR_SHL,
    OPR_SHR,
    OPR_POW,
    // From here on an operator has no place in the run of arithmetic opcodes, so computing an
    // opcode from the enum value must stop at OPR_POW.
    OPR_CONCAT,
    OPR_NE,
    OPR_EQ,
    OPR_LT,
    OPR_LE,
    OPR_GT,
    OPR_GE,
    OPR_AND,
    OPR_OR,
    OPR_NOBINOPR
};

enum UnOpr
{
    OPR_MINUS,
    OPR_NOT,
    OPR_NOUNOPR
};

// Works only while e->info holds an instruction index. It yields the array element itself, so an
// emitted instruction can be rewritten in place.
#define getcode(fs, e) ((fs)->f->code[(e)->info])
// The signed operand is stored with a bias because Bx is unsigned: a jump of -1 is kept as
// MAXARG_sBx - 1.
#define luaK_codeAsBx(fs, o, A, sBx) luaK_codeABx(fs, o, A, (sBx) + MAXARG_sBx)

int luaK_code(FuncState* fs, Instruction i, int line);
int luaK_codeABx(FuncState* fs, OpCode o, int A, unsigned int Bx);
int luaK_codeABC(FuncState* fs, OpCode o, int A, int B, int C);
void luaK_fixline(FuncState* fs, int line);
void luaK_nil(FuncState* fs, int from, int n);
void luaK_reserveregs(FuncState* fs, int n);
void luaK_checkstack(FuncState* fs, int n);
int luaK_stringK(FuncState* fs, LString* s);
int luaK_wstringK(FuncState* fs, LString* s);
int luaK_numberK(FuncState* fs, lua_Number r);
void luaK_dischargevars(FuncState* fs, expdesc* e);
int luaK_exp2anyreg(FuncState* fs, expdesc* e);
void luaK_exp2nextreg(FuncState* fs, expdesc* e);
void luaK_exp2val(FuncState* fs, expdesc* e);
int luaK_exp2RK(FuncState* fs, expdesc* e);
void luaK_self(FuncState* fs, expdesc* e, expdesc* key);
void luaK_indexed(FuncState* fs, expdesc* t, expdesc* k);
void luaK_goiftrue(FuncState* fs, expdesc* e);
void luaK_goiffalse(FuncState* fs, expdesc* e);
void luaK_storevar(FuncState* fs, expdesc* var, expdesc* e);
void luaK_setcallreturns(FuncState* fs, expdesc* var, int nresults);
int luaK_jump(FuncState* fs);
void luaK_patchlist(FuncState* fs, int list, int target);
void luaK_patchtohere(FuncState* fs, int list);
// The first list is passed by pointer because an empty one, NO_JUMP, is replaced by the second.
void luaK_concat(FuncState* fs, int* l1, int l2);
int luaK_getlabel(FuncState* fs);
void luaK_prefix(FuncState* fs, UnOpr op, expdesc* v);
// Called between the two operands, so that the left one is settled before code for the right one
// is emitted.
void luaK_infix(FuncState* fs, BinOpr op, expdesc* v);
void luaK_posfix(FuncState* fs, BinOpr op, expdesc* v1, expdesc* v2);
