// Names and mode bits of the instructions.
#include "lua/opcodes.h"

const char* const luaP_opnames[NUM_OPCODES] = {
    "MOVE",     "LOADK",    "LOADBOOL", "LOADNIL", "GETUPVAL", "GETGLOBAL", "GETTABLE", "SETGLOBAL",
    "SETUPVAL", "SETTABLE", "NEWTABLE", "SELF",    "ADD",      "SUB",       "MUL",      "DIV",
    "BAND",     "BOR",      "SHL",      "SHR",     "POW",      "UNM",       "NOT",      "CONCAT",
    "JMP",      "EQ",       "LT",       "LE",      "TEST",     "CALL",      "TAILCALL", "RETURN",
    "FORLOOP",  "TFORLOOP", "TFORPREP", "SETLIST", "SETLISTO", "CLOSE",     "CLOSURE"};

#define opmode(t, b, bk, ck, sa, k, m)                                                                       \
    lu_byte(((t) << OpModeT) | ((b) << OpModeBreg) | ((bk) << OpModeBrk) | ((ck) << OpModeCrk) |             \
            ((sa) << OpModesetA) | ((k) << OpModeK) | (m))

// T: next is a jump; B: B is a register; Bk, Ck: register or constant; sA: sets A; K: Bx is a constant.
//                                             T  B  Bk Ck sA K  format
const lu_byte luaP_opmodes[NUM_OPCODES] = {
    opmode(0, 1, 0, 0, 1, 0, iABC),  // MOVE
    opmode(0, 0, 0, 0, 1, 1, iABx),  // LOADK
    opmode(0, 0, 0, 0, 1, 0, iABC),  // LOADBOOL
    opmode(0, 1, 0, 0, 1, 0, iABC),  // LOADNIL
    opmode(0, 0, 0, 0, 1, 0, iABC),  // GETUPVAL
    opmode(0, 0, 0, 0, 1, 1, iABx),  // GETGLOBAL
    opmode(0, 1, 0, 1, 1, 0, iABC),  // GETTABLE
    opmode(0, 0, 0, 0, 0, 1, iABx),  // SETGLOBAL
    opmode(0, 0, 0, 0, 0, 0, iABC),  // SETUPVAL
    opmode(0, 0, 1, 1, 0, 0, iABC),  // SETTABLE
    opmode(0, 0, 0, 0, 1, 0, iABC),  // NEWTABLE
    opmode(0, 1, 0, 1, 1, 0, iABC),  // SELF
    opmode(0, 0, 1, 1, 1, 0, iABC),  // ADD
    opmode(0, 0, 1, 1, 1, 0, iABC),  // SUB
    opmode(0, 0, 1, 1, 1, 0, iABC),  // MUL
    opmode(0, 0, 1, 1, 1, 0, iABC),  // DIV
    opmode(0, 0, 1, 1, 1, 0, iABC),  // BAND
    opmode(0, 0, 1, 1, 1, 0, iABC),  // BOR
    opmode(0, 0, 1, 1, 1, 0, iABC),  // SHL
    opmode(0, 0, 1, 1, 1, 0, iABC),  // SHR
    opmode(0, 0, 1, 1, 1, 0, iABC),  // POW
    opmode(0, 1, 0, 0, 1, 0, iABC),  // UNM
    opmode(0, 1, 0, 0, 1, 0, iABC),  // NOT
    opmode(0, 1, 0, 1, 1, 0, iABC),  // CONCAT
    opmode(0, 0, 0, 0, 0, 0, iAsBx), // JMP
    opmode(1, 0, 1, 1, 0, 0, iABC),  // EQ
    opmode(1, 0, 1, 1, 0, 0, iABC),  // LT
    opmode(1, 0, 1, 1, 0, 0, iABC),  // LE
    opmode(1, 1, 0, 0, 1, 0, iABC),  // TEST
    opmode(0, 0, 0, 0, 0, 0, iABC),  // CALL
    opmode(0, 0, 0, 0, 0, 0, iABC),  // TAILCALL
    opmode(0, 0, 0, 0, 0, 0, iABC),  // RETURN
    opmode(0, 0, 0, 0, 0, 0, iAsBx), // FORLOOP
    opmode(1, 0, 0, 0, 0, 0, iABC),  // TFORLOOP
    opmode(0, 0, 0, 0, 0, 0, iAsBx), // TFORPREP
    opmode(0, 0, 0, 0, 0, 0, iABx),  // SETLIST
    opmode(0, 0, 0, 0, 0, 0, iABx),  // SETLISTO
    opmode(0, 0, 0, 0, 0, 0, iABC),  // CLOSE
    opmode(0, 0, 0, 0, 1, 0, iABx),  // CLOSURE
};
