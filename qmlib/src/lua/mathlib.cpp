// Math library: the C library's numeric functions, random numbers, and the
// global "__pow" that the "^" operator calls for numeric strings.
#include "lua/lauxlib.h"
#include "lua/lualibs.h"

#include <cmath>
#include <cstdlib>

namespace
{
constexpr lua_Number kPi = 3.14159265358979323846;
constexpr lua_Number kRadiansPerDegree = kPi / 180.0;
// The random range is fixed by the original generator's RAND_MAX.
constexpr int kRandomRange = 32767;

int CheckInt(lua_State* L, int n)
{
    return LibCheckInt(L, n);
}

template <double (*F)(double)> int Unary(lua_State* L)
{
    lua_pushnumber(L, F(luaL_checknumber(L, 1)));
    return 1;
}

int Atan2(lua_State* L)
{
    lua_pushnumber(L, std::atan2(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}

int Mod(lua_State* L)
{
    lua_pushnumber(L, std::fmod(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}

int Frexp(lua_State* L)
{
    int e;
    lua_pushnumber(L, std::frexp(luaL_checknumber(L, 1), &e));
    lua_pushnumber(L, e);
    return 2;
}

int Ldexp(lua_State* L)
{
    lua_pushnumber(L, std::ldexp(luaL_checknumber(L, 1), CheckInt(L, 2)));
    return 1;
}

int Pow(lua_State* L)
{
    lua_pushnumber(L, std::pow(luaL_checknumber(L, 1), luaL_checknumber(L, 2)));
    return 1;
}

// math.min and math.max: the smallest or largest of one or more numbers.
template <bool Smallest> int Extreme(lua_State* L)
{
    int n = lua_gettop(L);
    lua_Number m = luaL_checknumber(L, 1);
    for (int i = 2; i <= n; i++)
    {
        lua_Number d = luaL_checknumber(L, i);
        if (Smallest ? d < m : d > m)
            m = d;
    }
    lua_pushnumber(L, m);
    return 1;
}

int Deg(lua_State* L)
{
    lua_pushnumber(L, luaL_checknumber(L, 1) / kRadiansPerDegree);
    return 1;
}

int Rad(lua_State* L)
{
    lua_pushnumber(L, luaL_checknumber(L, 1) * kRadiansPerDegree);
    return 1;
}

int Random(lua_State* L)
{
    lua_Number r = static_cast<lua_Number>(std::rand() % kRandomRange) / kRandomRange;
    switch (lua_gettop(L))
    {
    case 0:
        lua_pushnumber(L, r);
        break;
    case 1:
    {
        int u = CheckInt(L, 1);
        luaL_argcheck(L, 1 <= u, 1, "interval is empty");
        lua_pushnumber(L, std::floor(r * u) + 1);
        break;
    }
    case 2:
    {
        int l = CheckInt(L, 1);
        int u = CheckInt(L, 2);
        luaL_argcheck(L, l <= u, 2, "interval is empty");
        lua_pushnumber(L, std::floor(r * (static_cast<lua_Number>(u) - l + 1)) + l);
        break;
    }
    default:
        return luaL_error(L, "wrong number of arguments");
    }
    return 1;
}

int RandomSeed(lua_State* L)
{
    std::srand(static_cast<unsigned>(CheckInt(L, 1)));
    return 0;
}

double Abs(double x)
{
    return std::fabs(x);
}
double Sin(double x)
{
    return std::sin(x);
}
double Cos(double x)
{
    return std::cos(x);
}
double Tan(double x)
{
    return std::tan(x);
}
double Asin(double x)
{
    return std::asin(x);
}
double Acos(double x)
{
    return std::acos(x);
}
double Atan(double x)
{
    return std::atan(x);
}
double Ceil(double x)
{
    return std::ceil(x);
}
double Floor(double x)
{
    return std::floor(x);
}
double Sqrt(double x)
{
    return std::sqrt(x);
}
double Log(double x)
{
    return std::log(x);
}
double Log10(double x)
{
    return std::log10(x);
}
double Exp(double x)
{
    return std::exp(x);
}

const luaL_reg kMathFunctions[] = {
    {"abs", Unary<Abs>},    {"sin", Unary<Sin>},
    {"cos", Unary<Cos>},    {"tan", Unary<Tan>},
    {"asin", Unary<Asin>},  {"acos", Unary<Acos>},
    {"atan", Unary<Atan>},  {"atan2", Atan2},
    {"ceil", Unary<Ceil>},  {"floor", Unary<Floor>},
    {"mod", Mod},           {"frexp", Frexp},
    {"ldexp", Ldexp},       {"sqrt", Unary<Sqrt>},
    {"min", Extreme<true>}, {"max", Extreme<false>},
    {"log", Unary<Log>},    {"log10", Unary<Log10>},
    {"exp", Unary<Exp>},    {"deg", Deg},
    {"pow", Pow},           {"rad", Rad},
    {"random", Random},     {"randomseed", RandomSeed},
    {nullptr, nullptr},
};
} // namespace

int luaopen_math(lua_State* L)
{
    luaL_openlib(L, LUA_MATHLIBNAME, kMathFunctions, 0);
    lua_pushliteral(L, "pi");
    lua_pushnumber(L, kPi);
    lua_settable(L, -3);
    lua_pushliteral(L, "__pow");
    lua_pushcfunction(L, Pow);
    lua_settable(L, LUA_GLOBALSINDEX);
    return 1;
}
