// The string table: every text the player sees, by label, loaded from XML
// spreadsheet files and queried with up to five arguments substituted into
// '%1%' ... '%5%'. A missing label or an escape that cannot be resolved gives
// "#####" and a log line, so missing translations show on screen and in the log.
#pragma once

#include <vector>

#include "base/tstring.h"

class TStringTable
{
public:
    // What a missing label reads as.
    static constexpr const char* kMissingText = "#####";

    TStringTable() = default;
    ~TStringTable() { mTable.clear(); }

    // Adds the rows of one file (a logical name); false when it cannot be
    // opened or its compressed form is damaged (the table is unchanged then).
    bool Load(const TString& name);
    bool ClearAndLoad(const TString& name);

    TString GetString(const TString& label, const TString& a1 = TString(), const TString& a2 = TString(),
                      const TString& a3 = TString(), const TString& a4 = TString(),
                      const TString& a5 = TString());
    TString GetStringV(const TString& label, int count, const TString* arguments);

    // The same text with arguments that are values (a name the player typed,
    // a number) rather than references: each is inserted as it stands, so an
    // argument such as "%1%" or "%HINT%" shows as those characters instead
    // of being read as a label. The text's own escapes are resolved as ever.
    TString GetStringLiteral(const TString& label, const TString& a1 = TString(),
                             const TString& a2 = TString(), const TString& a3 = TString(),
                             const TString& a4 = TString(), const TString& a5 = TString());

    // The labels meant for movies: those beginning "FLASH_", else those of the
    // form "flash<number>...".
    void ForEachFlashString(std::vector<TString>& list) const;

    const TStringMap& GetTable() const { return mTable; }

private:
    TString Resolve(const TString& label, int count, const TString* arguments, bool literalArguments);

    TStringMap mTable;
};

// The start-up load: "strings.xml" afresh, then the "string*.xml" files
// directly in the user and then the common data folder, in index order.
// Answers whether "strings.xml" loaded (the window labels are translated then).
bool LoadStringTables(TStringTable& table);
