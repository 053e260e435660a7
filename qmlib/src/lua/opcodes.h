// The instruction set: 32-bit words with the opcode in bits 0-5, C in 6-14, B in 15-23
// and A in 24-31; Bx spans B and C.
#pragma once

#include "lua/object.h"

// Defines how an instruction is packed into a word and how an opcode's operands are to be read.
// The POS, MASK and MAXARG macros follow from the SIZE constants, the GETARG and SETARG macros
// read or rewrite one field, and the CREATE macros build a whole word. An OpCode value indexes
// luaP_opmodes, from which getOpMode and testOpMode take the format and the operand kinds.
enum OpMode
{
    iABC,
    iABx,
    iAsBx
};

#define SIZE_C 9
#define SIZE_B 9
#define SIZE_Bx (SIZE_C + SIZE_B)
#define SIZE_A 8
#define SIZE_OP 6

#define POS_C SIZE_OP
#define POS_B (POS_C + SIZE_C)
#define POS_Bx POS_C
#define POS_A (POS_B + SIZE_B)

#define MAXARG_Bx ((1 << SIZE_Bx) - 1)
// sBx is kept as an unsigned Bx with this excess: -1 is stored as 131070, and the 18 bits reach
// from -131071 to 131072.
#define MAXARG_sBx (MAXARG_Bx >> 1)
#define MAXARG_A ((1 << SIZE_A) - 1)
#define MAXARG_B ((1 << SIZE_B) - 1)
#define MAXARG_C ((1 << SIZE_C) - 1)

// MASK1 is n ones starting at bit p: MASK1(9, 6) is 0x1FF << 6 = 0x7FC0, the place of C.
#define MASK1(n, p) ((~((~Instruction(0)) << (n))) << (p))
#define MASK0(n, p) (~MASK1(n, p))

#define GET_OPCODE(i) (OpCode((i)&MASK1(SIZE_OP, 0)))
#define SET_OPCODE(i, o) ((i) = (((i)&MASK0(SIZE_OP, 0)) | Instruction(o)))
#define GETARG_A(i) (int((i) >> POS_A))
#define SETARG_A(i, u) ((i) = (((i)&MASK0(SIZE_A, POS_A)) | (Instruction(u) << POS_A)))
#define GETARG_B(i) (int(((i) >> POS_B) & MASK1(SIZE_B, 0)))
#define SETARG_B(i, b)                                                                                       \
    ((i) = (((i)&MASK0(SIZE_B, POS_B)) | ((Instruction(b) << POS_B) & MASK1(SIZE_B, POS_B))))
#define GETARG_C(i) (int(((i) >> POS_C) & MASK1(SIZE_C, 0)))
#define SETARG_C(i, b)                                                                                       \
    ((i) = (((i)&MASK0(SIZE_C, POS_C)) | ((Instruction(b) << POS_C) & MASK1(SIZE_C, POS_C))))
#define GETARG_Bx(i) (int(((i) >> POS_Bx) & MASK1(SIZE_Bx, 0)))
#define SETARG_Bx(i, b)                                                                                      \
    ((i) = (((i)&MASK0(SIZE_Bx, POS_Bx)) | ((Instruction(b) << POS_Bx) & MASK1(SIZE_Bx, POS_Bx))))
#define GETARG_sBx(i) (GETARG_Bx(i) - MAXARG_sBx)
#define SETARG_sBx(i, b) SETARG_Bx((i), unsigned((b) + MAXARG_sBx))

// Operands are not masked here, unlike in SETARG_B or SETARG_C, so one that is too large spills
// into the next field.
#define CREATE_ABC(o, a, b, c)                                                                               \
    (Instruction(o) | (Instruction(a) << POS_A) | (Instruction(b) << POS_B) | (Instruction(c) << POS_C))
#define CREATE_ABx(o, a, bc) (Instruction(o) | (Instruction(a) << POS_A) | (Instruction(bc) << POS_Bx))

// Operands from here up name constants (operand - MAXSTACK).
#define MAXSTACK 250
#define NO_REG MAXARG_A
#define LFIELDS_PER_FLUSH 32

// The order must match luaP_opnames and luaP_opmodes entry by entry, and the 6-bit field leaves
// room for 64 values. OP_CLOSURE must stay last, since NUM_OPCODES is counted from it.
enum OpCode
{
    OP_MOVE,
    OP_LOADK,
    OP_LOADBOOL,
    OP_LOADNIL,
    OP_GETUPVAL,
    OP_GETGLOBAL,
    OP_GETTABLE,
    OP_SETGLOBAL,
    OP_SETUPVAL,
    OP_SETTABLE,
    OP_NEWTABLE,
    OP_SELF,
    OP_ADD,
    OP_SUB,
    OP_MUL,
    OP_DIV,
    OP_BAND,
    OP_BOR,
    OP_SHL,
    OP_SHR,
    OP_POW,
    OP_UNM,
    OP_NOT,
    OP_CONCAT,
    OP_JMP,
    OP_EQ,
    OP_LT,
    OP_LE,
    OP_TEST,
    OP_CALL,
    OP_TAILCALL,
    OP_RETURN,
    OP_FORLOOP,
    OP_TFORLOOP,
    OP_TFORPREP,
    OP_SETLIST,
    OP_SETLISTO,
    OP_CLOSE,
    OP_CLOSURE
};

#define NUM_OPCODES (int(OP_CLOSURE) + 1)

// Mode bits: bits 0-1 format, 2 B is a register, 3 C is a register or constant,
// 4 sets register A, 5 Bx is a constant, 6 the next instruction is a jump.
enum OpModeMask
{
    OpModeBreg = 2,
    OpModeBrk,
    OpModeCrk,
    OpModesetA,
    OpModeK,
    OpModeT
};

extern const lu_byte luaP_opmodes[NUM_OPCODES];
extern const char* const luaP_opnames[NUM_OPCODES];

#define getOpMode(m) (OpMode(luaP_opmodes[m] & 3))
// Yields the masked bit itself, 64 for OpModeT, so compare it with zero and not with 1.
#define testOpMode(m, b) (luaP_opmodes[m] & (1 << (b)))
