// Tables: an array part for keys 1..n and a chained hash part for the rest.
#pragma once

#include "lua/object.h"

#define gnode(t, i) (&(t)->node[i])
#define gkey(n) (&(n)->i_key)
#define gval(n) (&(n)->i_val)

const TObject* luaH_getnum(Table* t, int key);
TObject* luaH_setnum(lua_State* L, Table* t, int key);
// Interned strings compare by address; inline because the interpreter's global, field and
// method reads all come here.
inline const TObject* luaH_getstr(Table* t, LString* key)
{
    Node* n = gnode(t, lmod(key->hash, sizenode(t)));
    do
    {
        if (gkey(n)->tt == key->tt && gkey(n)->value.gc == reinterpret_cast<GCObject*>(key))
            return gval(n);
        n = n->next;
    } while (n);
    return &luaO_nilobject;
}
const TObject* luaH_get(Table* t, const TObject* key);
TObject* luaH_set(lua_State* L, Table* t, const TObject* key);
TObject* luaH_setstr(lua_State* L, Table* t, LString* key);
Table* luaH_new(lua_State* L, int narray, int lnhash);
void luaH_free(lua_State* L, Table* t);
int luaH_next(lua_State* L, Table* t, StkId key);
