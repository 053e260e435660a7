// Every field the high-score client gives of its local data, one per line:
// the current game mode's rows, and each named player's medals, remembered
// account and best rows. Two states compare field by field as two texts,
// and a difference shows as the lines that differ.
#pragma once

#include <initializer_list>
#include <string>

#include "online/tqmhiscores.h"

// Asks as each player in turn, then makes `current` the client's player again.
inline std::string HiscoreFields(TQmHiscores& h, std::initializer_list<const char*> players,
                                 const char* current)
{
    std::string out;
    for (int i = 0; i < h.GetScoreCount(true); ++i)
    {
        int rank = 0, score = 0;
        char name[64] = {}, data[64] = {}, anonymous = 0;
        h.GetScore(true, i, &rank, name, sizeof name, &anonymous, &score, data, sizeof data);
        out += "row " + std::to_string(i) + ": rank=" + std::to_string(rank) +
               " score=" + std::to_string(score) + " name=" + name +
               " anonymous=" + std::to_string(anonymous) + " data=" + data + "\n";
    }
    for (const char* player : players)
    {
        h.SetParameter(1, player);
        const std::string who = std::string("player ") + player + ": ";
        out += who + "medals=" + std::to_string(h.GetMedalCount()) +
               " unsubmitted=" + std::to_string(h.GetUnsubmittedMedalCount()) + "\n";
        TString medal, mode, data;
        int perMode = -1;
        for (int i = 0; h.GetMedal(i, &medal, &perMode, &mode, &data); ++i)
            out += who + "medal " + std::to_string(i) + ": name=" + medal.CStr() +
                   " permode=" + std::to_string(perMode) + " mode=" + mode.CStr() + " data=" + data.CStr() +
                   "\n";
        TString account, password;
        if (h.GetRememberedAccount(&account, &password))
            out += who + "account=" + account.CStr() + " password=" + password.CStr() + "\n";
        for (int kind : {0, 2})
        {
            int score = 0, rank = 0;
            char best[64] = {};
            if (h.GetPlayerScore(kind, &score, &rank, best, sizeof best))
                out += who + "best kind " + std::to_string(kind) + ": score=" + std::to_string(score) +
                       " rank=" + std::to_string(rank) + " data=" + best + "\n";
        }
    }
    h.SetParameter(1, current);
    return out;
}
