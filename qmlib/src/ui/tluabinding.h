// Native functions callable from scripts. Every engine and game global is a C
// closure whose one upvalue is a binding record, a full userdata holding the
// object pointer and the member-function pointer at their native sizes (or just
// the function pointer for a free function); a pointer never passes through a
// script number. The closure's C function is an adaptor made for the native
// signature: it reads the record, converts the script arguments from stack
// index 1 on, makes the call and pushes the result.
//
// Conversions (missing arguments read as nil; no error is ever raised):
//   TString, const TString&, const char*  lua_tostring; nil and non-strings give ""
//   int, unsigned                         lua_tonumber truncated toward zero
//   float, double                         lua_tonumber
//   bool                                  lua_toboolean
//   TLuaTable*                            a handle to a copy of the argument,
//                                         released before the script's next resume
//   TMessage*                             the pointer of a boxed script message
// Results: TString, const char*, numbers and bool as script values; TMessage*
// boxed with the script message metatable (the script owns it from then on);
// void gives none. A method taking just the lua_State* and returning int reads
// and pushes on its own and returns its result count.
//
// Registration, one line per global:
//   RegisterLuaMember(L, "SetPosition", this, &TWindowScript::SetPosition);
//   RegisterLuaFunction(L, "GetConfig", &GetConfig);
#pragma once

#include <climits>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

#include "base/tstring.h"
#include "lua/lua.h"
#include "ui/tluaobject.h"

class TMessage;
class TScript;

// Boxes the message with the registry's "qmMessageMetatable" as metatable (nil for null).
void PushScriptMessage(lua_State* L, TMessage* message);
// Gives the handle to the release list of the script that owns the state and
// pins the list for the duration of the native call, which ends with
// UnpinReleaseList; null when no script owns the state (the caller then deletes
// the handle itself).
TScript* AutoReleaseHandle(lua_State* L, TLuaObjectWrapper* handle);
void UnpinReleaseList(TScript* script);

// A script number as an int: truncated toward zero; NaN gives 0 and values
// beyond the range saturate, so hostile numbers stay defined.
inline int LuaNumberToInt(lua_Number x)
{
    if (!(x == x))
        return 0;
    if (x >= static_cast<lua_Number>(INT_MAX))
        return INT_MAX;
    if (x <= static_cast<lua_Number>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(x);
}

namespace luabinding
{

// An argument read from the stack and held for the duration of the call.
template <class T> struct Arg
{
    static_assert(sizeof(T) == 0, "no script conversion for this argument type");
};

template <> struct Arg<int>
{
    int value;
    Arg(lua_State* L, int index) : value(LuaNumberToInt(lua_tonumber(L, index))) {}
    int Get() const { return value; }
};

template <> struct Arg<unsigned>
{
    unsigned value;
    Arg(lua_State* L, int index) : value(static_cast<unsigned>(LuaNumberToInt(lua_tonumber(L, index)))) {}
    unsigned Get() const { return value; }
};

template <> struct Arg<float>
{
    float value;
    Arg(lua_State* L, int index) : value(static_cast<float>(lua_tonumber(L, index))) {}
    float Get() const { return value; }
};

template <> struct Arg<double>
{
    double value;
    Arg(lua_State* L, int index) : value(lua_tonumber(L, index)) {}
    double Get() const { return value; }
};

template <> struct Arg<bool>
{
    bool value;
    Arg(lua_State* L, int index) : value(lua_toboolean(L, index) != 0) {}
    bool Get() const { return value; }
};

template <> struct Arg<const char*>
{
    const char* value;
    Arg(lua_State* L, int index)
    {
        value = lua_tostring(L, index);
        if (!value)
            value = "";
    }
    const char* Get() const { return value; }
};

template <> struct Arg<TString>
{
    TString value;
    Arg(lua_State* L, int index)
    {
        const char* s = lua_tostring(L, index);
        if (s)
            value = TString(s, static_cast<int>(lua_strlen(L, index)));
    }
    const TString& Get() const { return value; }
};

template <> struct Arg<TLuaTable*>
{
    std::unique_ptr<TLuaTable> owned; // set only when no script took the handle
    TLuaTable* handle;
    TScript* pinned; // the script whose release list holds the handle
    Arg(lua_State* L, int index)
    {
        lua_pushvalue(L, index);
        handle = new TLuaTable(L);
        pinned = AutoReleaseHandle(L, handle);
        if (!pinned)
            owned.reset(handle);
    }
    Arg(Arg&& other) noexcept : owned(std::move(other.owned)), handle(other.handle), pinned(other.pinned)
    {
        other.pinned = nullptr;
    }
    Arg(const Arg&) = delete;
    ~Arg()
    {
        if (pinned)
            UnpinReleaseList(pinned);
    }
    TLuaTable* Get() const { return handle; }
};

template <> struct Arg<TMessage*>
{
    TMessage* value;
    Arg(lua_State* L, int index) : value(static_cast<TMessage*>(lua_touserdata(L, index))) {}
    TMessage* Get() const { return value; }
};

// Pushes a result and returns the number of values pushed.
inline int PushResult(lua_State* L, const TString& v)
{
    lua_pushlstring(L, v.CStr(), static_cast<size_t>(v.Length()));
    return 1;
}
inline int PushResult(lua_State* L, const char* v)
{
    lua_pushstring(L, v ? v : "");
    return 1;
}
inline int PushResult(lua_State* L, bool v)
{
    lua_pushboolean(L, v);
    return 1;
}
inline int PushResult(lua_State* L, TMessage* v)
{
    PushScriptMessage(L, v);
    return 1;
}
template <class N>
inline std::enable_if_t<std::is_arithmetic_v<N> && !std::is_same_v<N, bool>, int> PushResult(lua_State* L,
                                                                                             N v)
{
    lua_pushnumber(L, static_cast<lua_Number>(v));
    return 1;
}

// The parts of a member-function type.
template <class M> struct Method;
template <class T, class R, class... A> struct Method<R (T::*)(A...)>
{
    using Class = T;
    using Result = R;
    using Args = std::tuple<std::decay_t<A>...>;
};
template <class T, class R, class... A> struct Method<R (T::*)(A...) const> : Method<R (T::*)(A...)>
{
};
template <class T, class R, class... A> struct Method<R (T::*)(A...) noexcept> : Method<R (T::*)(A...)>
{
};
template <class T, class R, class... A> struct Method<R (T::*)(A...) const noexcept> : Method<R (T::*)(A...)>
{
};

template <class F> struct Function;
template <class R, class... A> struct Function<R (*)(A...)>
{
    using Result = R;
    using Args = std::tuple<std::decay_t<A>...>;
};
template <class R, class... A> struct Function<R (*)(A...) noexcept> : Function<R (*)(A...)>
{
};

template <class Args> struct RawStateCall : std::false_type
{
};
template <> struct RawStateCall<std::tuple<lua_State*>> : std::true_type
{
};

// Converts the arguments, calls, and pushes the result.
template <class R, class... A, std::size_t... I, class Call>
int Invoke(lua_State* L, std::tuple<A...>*, std::index_sequence<I...>, Call&& call)
{
    // Braced initialisation reads the arguments in order.
    std::tuple<Arg<A>...> args{Arg<A>(L, static_cast<int>(I) + 1)...};
    (void)args;
    if constexpr (std::is_void_v<R>)
    {
        call(std::get<I>(args).Get()...);
        return 0;
    }
    else
    {
        return PushResult(L, call(std::get<I>(args).Get()...));
    }
}

template <class T, class M> struct MemberRecord
{
    T* object;
    M method;
};

template <class F> struct FunctionRecord
{
    F function;
};

template <class M> int MemberAdaptor(lua_State* L)
{
    using Traits = Method<M>;
    using T = typename Traits::Class;
    using R = typename Traits::Result;
    using Args = typename Traits::Args;
    auto* record = static_cast<MemberRecord<T, M>*>(lua_touserdata(L, lua_upvalueindex(1)));
    T* object = record->object;
    M method = record->method;
    if constexpr (RawStateCall<Args>::value && std::is_same_v<R, int>)
    {
        return (object->*method)(L);
    }
    else
    {
        return Invoke<R>(L, static_cast<Args*>(nullptr), std::make_index_sequence<std::tuple_size_v<Args>>(),
                         [object, method](auto&&... a) -> decltype(auto)
                         { return (object->*method)(std::forward<decltype(a)>(a)...); });
    }
}

template <class F> int FunctionAdaptor(lua_State* L)
{
    using Traits = Function<F>;
    using R = typename Traits::Result;
    using Args = typename Traits::Args;
    F function = static_cast<FunctionRecord<F>*>(lua_touserdata(L, lua_upvalueindex(1)))->function;
    if constexpr (RawStateCall<Args>::value && std::is_same_v<R, int>)
    {
        return function(L);
    }
    else
    {
        return Invoke<R>(L, static_cast<Args*>(nullptr), std::make_index_sequence<std::tuple_size_v<Args>>(),
                         [function](auto&&... a) -> decltype(auto)
                         { return function(std::forward<decltype(a)>(a)...); });
    }
}

} // namespace luabinding

// Pushes a closure that calls the member function on the object.
template <class C, class M> void PushLuaMember(lua_State* L, C* object, M method)
{
    using T = typename luabinding::Method<M>::Class;
    static_assert(std::is_base_of_v<T, C>, "the object must be of the method's class");
    using Record = luabinding::MemberRecord<T, M>;
    auto* record = static_cast<Record*>(lua_newuserdata(L, sizeof(Record)));
    record->object = object;
    record->method = method;
    lua_pushcclosure(L, &luabinding::MemberAdaptor<M>, 1);
}

// Pushes a closure that calls the free function.
template <class F> void PushLuaFunction(lua_State* L, F function)
{
    using Record = luabinding::FunctionRecord<F>;
    auto* record = static_cast<Record*>(lua_newuserdata(L, sizeof(Record)));
    record->function = function;
    lua_pushcclosure(L, &luabinding::FunctionAdaptor<F>, 1);
}

// Sets the global name to a closure that calls the member function on the object.
template <class C, class M> void RegisterLuaMember(lua_State* L, const char* name, C* object, M method)
{
    lua_pushstring(L, name);
    PushLuaMember(L, object, method);
    lua_settable(L, LUA_GLOBALSINDEX);
}

// Sets the global name to a closure that calls the free function.
template <class F> void RegisterLuaFunction(lua_State* L, const char* name, F function)
{
    lua_pushstring(L, name);
    PushLuaFunction(L, function);
    lua_settable(L, LUA_GLOBALSINDEX);
}
