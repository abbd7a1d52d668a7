#pragma once
// The arithmetic of a shared slip's stakes: the popup's total, the stake
// editor's working copy, its rows' steps and its recount, and the lines the
// follow request sends. Every total is the sum, in whole cents, of the
// lines' amounts exactly as they would be sent, so what is shown is what is
// staked.
#include <cstdint>
#include <optional>
#include <string>

#include "Core/Json.h"
#include "modules/plans/Model/KBShareRecords.h"

// The sum of the lines' amounts, each read to the nearest cent.
int64_t kb_slipTotalCents(const KBShareZDModel& slip);
// "12.50元".
std::string kb_yuanText(int64_t cents);
// The confirm line's amount part, " (12.50元)", and the whole line
// "确认:  (12.50元)".
std::string kb_confirmAmountText(int64_t cents);
std::string kb_confirmLineText(int64_t cents);

// The editor's copy: the display texts, the bet type and new line records
// with the eleven line fields; every other header field left empty.
KBShareZDModel kb_workingCopy(const KBShareZDModel& slip);

// One line's amount in multiple mode: "%.2f" of 2 × multiple × unit × count,
// worked in single precision as the applet page does.
std::string kb_multipleAmount(const KBShareZDItemModel& line);
// After a change in a row: in multiple mode ("2") every line's amount is
// rewritten; stake mode keeps the amounts the rows wrote. The new total.
int64_t kb_recount(KBShareZDModel& copy, const std::string& betType);

// The state of one editor row and its steps. A step that returns true
// changed the copy (or would have, for a row without a line) and must be
// reported to the editor.
struct KBStakeRow {
    enum Unit { Yuan = 0, Jiao = 1, Fen = 2 };
    bool multiple = false;    // multiple mode: the value is the multiple, a unit is picked
    std::string title;        // the line's display text
    std::string value = "0";  // the shown value, read back on every step
    bool lessDark = true;     // "-" dark, or grey after a refused step
    Unit unit = Yuan;         // the selected unit (multiple mode)

    // Fills the row from line `row` of the copy.
    void fill(const KBShareZDModel& copy, size_t row);
    bool add(KBShareZDModel& copy, size_t row);
    bool less(KBShareZDModel& copy, size_t row);
    // A tap on a unit label, also on the selected one.
    bool pickUnit(KBShareZDModel& copy, size_t row, Unit u);

  private:
    void store(KBShareZDModel& copy, size_t row, int64_t v);
};

// The unit a line's text selects, and the text a unit writes.
KBStakeRow::Unit kb_unitOf(const KBText& bettingUnit);
const char* kb_unitText(KBStakeRow::Unit unit);

// The follow request's lines: one object per line with the nine keys the
// betting call takes (absent fields left out, "bettingPoint" always "-1").
JsonValue kb_bettingLines(const KBShareZDModel& slip);
// Its one form field, {"bettingData": compact JSON text of the lines}.
JsonValue kb_bettingParameters(const KBShareZDModel& slip);
