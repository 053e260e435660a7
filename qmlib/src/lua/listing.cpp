// Instruction listings: one line per instruction with its operands and, where it helps,
// the constant or jump target it names.
#include "lua/listing.h"

#include "lua/opcodes.h"
#include "lua/state.h"

#include <cstdio>

// Prints a compiled function as text. luaP_listfunction takes the value on top of the stack and
// passes its Proto to list_function, which writes a header, lets list_code print the instructions
// and, if asked, goes on to the functions nested inside. The text is appended to the caller's
// string, which is not cleared first. append_constant shows the constants: numbers and strings as
// literals, wide units outside printable ASCII as `\x' and four hex digits, and other types as
// nil.
static void append_constant(std::string& out, const TObject* o)
{
    char buf[64];
    switch (o->tt)
    {
    case LUA_TNUMBER:
        luaO_num2str(nvalue(o), buf);
        out += buf;
        break;
    case LUA_TSTRING:
        out += '"';
        out.append(getstr(tsvalue(o)), tsvalue(o)->len);
        out += '"';
        break;
    case LUA_TWSTRING:
    {
        out += "L\"";
        const lua_WChar* w = getwstr(tsvalue(o));
        for (size_t i = 0; i < tsvalue(o)->len; i++)
        {
            if (w[i] >= 32 && w[i] < 127)
                out += char(w[i]);
            else
            {
                snprintf(buf, sizeof(buf), "\\x%04x", unsigned(w[i]));
                out += buf;
            }
        }
        out += '"';
        break;
    }
    default:
        out += "nil";
    }
}

// Operands below MAXSTACK are registers and print nothing; from there up they index the constants,
// so MAXSTACK + 2 is k[2]. first is shared by the calls for one instruction, so the semicolon
// appears only once.
static void append_rk(std::string& out, const Proto* f, int x, bool& first)
{
    if (x < MAXSTACK)
        return;
    out += first ? " ; " : " ";
    first = false;
    append_constant(out, &f->k[x - MAXSTACK]);
}

static void list_code(const Proto* f, std::string& out)
{
    char buf[128];
    for (int pc = 0; pc < f->sizecode; pc++)
    {
        Instruction i = f->code[pc];
        OpCode o = GET_OPCODE(i);
        int a = GETARG_A(i), b = GETARG_B(i), c = GETARG_C(i);
        int line = f->sizelineinfo ? f->lineinfo[pc] : 0;
        snprintf(buf, sizeof(buf), "\t%d\t[%d]\t%-9s\t", pc + 1, line, luaP_opnames[o]);
        out += buf;
        switch (getOpMode(o))
        {
        case iABC:
            snprintf(buf, sizeof(buf), "%d %d %d", a, b, c);
            break;
        case iABx:
            snprintf(buf, sizeof(buf), "%d %d", a, GETARG_Bx(i));
            break;
        case iAsBx:
            snprintf(buf, sizeof(buf), "%d %d", a, GETARG_sBx(i));
            break;
        }
        out += buf;
        bool first = true;
        switch (o)
        {
        case OP_LOADK:
        case OP_GETGLOBAL:
        case OP_SETGLOBAL:
            out += " ; ";
            append_constant(out, &f->k[GETARG_Bx(i)]);
            break;
        case OP_JMP:
        case OP_FORLOOP:
        case OP_TFORPREP:
            // Offsets count from the following instruction and the listing numbers from 1, hence +
            // 2: at pc 4, listed as 5, an offset of 3 leads to 9.
            snprintf(buf, sizeof(buf), " ; to %d", pc + 2 + GETARG_sBx(i));
            out += buf;
            break;
        default:
            if (testOpMode(o, OpModeBrk))
                append_rk(out, f, b, first);
            // The C of OP_CONCAT is the last register of a range, not a constant.
            if (testOpMode(o, OpModeCrk) && o != OP_CONCAT)
                append_rk(out, f, c, first);
        }
        out += '\n';
    }
}

static void list_function(const Proto* f, bool nested, std::string& out)
{
    char buf[160];
    const char* source = f->source ? getstr(f->source) : "=?";
    if (*source == '@' || *source == '=')
        source++;
    snprintf(buf, sizeof(buf), "%s <%s:%d> (%d instructions)\n", f->lineDefined == 0 ? "main" : "function",
             source, f->lineDefined, f->sizecode);
    out += buf;
    snprintf(buf, sizeof(buf), "%d%s params, %d slots, %d upvalues, %d locals, %d constants, %d functions\n",
             f->numparams, f->is_vararg ? "+" : "", f->maxstacksize, f->nups, f->sizelocvars, f->sizek,
             f->sizep);
    out += buf;
    list_code(f, out);
    if (!nested)
        return;
    for (int i = 0; i < f->sizep; i++)
    {
        out += '\n';
        list_function(f->p[i], nested, out);
    }
}

// A value that is not a Lua function leaves out untouched; the value stays on the stack either
// way. The stack must not be empty.
bool luaP_listfunction(lua_State* L, bool nested, std::string& out)
{
    const TObject* o = L->top - 1;
    if (!isLfunction(o))
        return false;
    list_function(clvalue(o)->l.p, nested, out);
    return true;
}
