/*
 * Keeps refuted book moves in memory, keyed by the position each leads to: a tree owns the nodes
 * and an index finds them. Lookups and marks load the file on first use; marks reach the disk only
 * through SaveBookCheck.
 */
#include "db/bookcheck.h"

#include <cstdio>

#include "db/tree.h"

namespace {

TreeNode *CheckDB = nullptr;
TreeIndex CheckIndex;     // of CheckDB: every book move of a walk is looked up
bool CheckLoaded = false; // tried once; a missing table is not looked for on every move
bool DamagePrinted = false;

// The loss at offset 0 and the depth at offset 4, 32 bits each.
constexpr size_t MarkSize = 8;

void LoadCheckTable() {
    CheckLoaded = true;
    FILE *f = OpenDatabaseFile(BookCheckFileName);
    if (!f) return;
    const RecordShape shape = {sizeof(KeyBytes), MarkSize, MarkSize};
    CheckDB = LoadDatabaseFile(f, BookCheckFileName, shape, &DamagePrinted);
    fclose(f);
    CheckIndex = TreeIndex(CheckDB);
}

} // namespace

bool IsRefutedBookMove(hash_t key_after, BookCheckMark *mark) {
    if (!CheckLoaded) LoadCheckTable();
    if (!CheckDB) return false;
    const TreeNode *node = CheckIndex.Find(key_after);
    if (!node || node->value_len != MarkSize) return false;
    if (mark) *mark = {int32_t(GetLe32(node->value_data)), int32_t(GetLe32(node->value_data + 4))};
    return true;
}

void CloseBookCheck() {
    FreeNode(CheckDB);
    CheckDB = nullptr;
    // The index points at the nodes just freed, so it must be emptied along with the tree.
    CheckIndex = TreeIndex();
    CheckLoaded = false;
    DamagePrinted = false;
}

void ClearBookCheck() {
    CloseBookCheck();
    // Loaded but without a tree: lookups answer false and the file stays unread until
    // CloseBookCheck.
    CheckLoaded = true;
}

void MarkRefutedBookMove(hash_t key_after, const BookCheckMark &mark) {
    if (!CheckLoaded) LoadCheckTable();
    KeyBytes key(key_after);
    unsigned char value[MarkSize];
    PutLe32(value, uint32_t(mark.loss));
    PutLe32(value + 4, uint32_t(mark.depth));
    // Asked before the insertion, since only a new key still needs an index entry.
    const bool known = CheckIndex.Find(key_after) != nullptr;
    CheckDB = AddNode(CheckDB, key.bytes, sizeof key.bytes, value, sizeof value);
    if (!known) CheckIndex.Insert(key_after, FindNode(CheckDB, key.bytes, sizeof key.bytes));
}

bool SaveBookCheck() {
    return WriteDatabaseFile(CheckDB, BookCheckFileName);
}
