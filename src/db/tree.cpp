/*
 * Keeps keys and values in a balanced binary tree, stores such trees in files and finds, loads and
 * replaces those files. A file is the magic followed by records of key size, key, value size and
 * value; loading feeds the records to AddNode, which rebuilds the balance. LoadTree either stops
 * at the first broken record or, given a record shape, searches on for the next believable one.
 * LoadDatabaseFile adds the message about damage, and KeepDamagedFile and WriteDatabaseFile deal
 * with replacing a file. TreeIndex is a hash table over the nodes of a finished tree, for quick
 * lookup of 8-byte keys.
 */
#include "db/tree.h"

#include "base/print.h"
#include "base/replace_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A size is written in 7-bit groups, least significant group first; every byte but the last
// has its high bit set. Sizes below 128 are a single byte.
constexpr int MaxSizeGroups = 5;
// Record bytes are read in chunks so that a hostile size cannot make us allocate far more
// than the file really holds.
constexpr size_t ReadChunk = 64 * 1024;

// Ends the program, so the code that builds nodes has no failure result to pass on.
[[noreturn]] void AllocationFailed(const char *what) {
    perror(what);
    exit(1);
}

unsigned char *CopyBytes(const void *data, size_t len, const char *what) {
    // At least one byte is asked for, because malloc(0) may return null without having failed.
    auto *copy = static_cast<unsigned char *>(malloc(len ? len : 1));
    if (!copy) AllocationFailed(what);
    if (len) memcpy(copy, data, len);
    return copy;
}

// The node owns copies of both blocks, so the caller may reuse its buffers at once, as
// LoadTreeInternal does for each record.
TreeNode *AllocateNode(const void *key_data, size_t key_len, const void *value_data,
                       size_t value_len) {
    auto *node = static_cast<TreeNode *>(malloc(sizeof(TreeNode)));
    if (!node) AllocationFailed("Failed to allocate node");
    node->key_data = CopyBytes(key_data, key_len, "Failed to allocate key_data");
    node->key_len = key_len;
    node->value_data = CopyBytes(value_data, value_len, "Failed to allocate value_data");
    node->value_len = value_len;
    node->left_child = nullptr;
    node->right_child = nullptr;
    node->depth = 0;
    return node;
}

// Orders keys byte by byte, a key that is the beginning of another coming first. Insertion and
// lookup must share this order, or keys in the tree would not be found.
int CmpKeys(const void *key1, size_t len1, const void *key2, size_t len2) {
    // Position keys are 8 bytes: one big-endian word comparison orders them as memcmp does.
    if (len1 == 8 && len2 == 8) {
        uint64_t a, b;
        // Copying works for keys at any alignment. On a little-endian machine the swap makes the
        // first byte weigh most: 00 .. 01 becomes 1 and 01 00 .. becomes 2^56, so the first sorts
        // lower.
        memcpy(&a, key1, 8);
        memcpy(&b, key2, 8);
        a = __builtin_bswap64(a);
        b = __builtin_bswap64(b);
        return a < b ? -1 : a > b ? 1 : 0;
    }
    size_t common = len1 < len2 ? len1 : len2;
    if (common) {
        int r = memcmp(key1, key2, common);
        if (r) return r;
    }
    return len1 < len2 ? -1 : len1 > len2 ? 1 : 0;
}

inline unsigned int GetDepth(const TreeNode *node) {
    return node ? node->depth : 0;
}

inline bool IsLeaf(const TreeNode *node) {
    return !node->left_child && !node->right_child;
}

// A missing child and a leaf child weigh the same; the tree's shape depends on that.
void UpdateDepth(TreeNode *node) {
    // A leaf has depth 0, a node with just a leaf below it 1, and a chain of three nodes gives its
    // top 2.
    if (IsLeaf(node)) {
        node->depth = 0;
        return;
    }
    unsigned int l = GetDepth(node->left_child);
    unsigned int r = GetDepth(node->right_child);
    node->depth = 1 + (l > r ? l : r);
}

// Makes the left child, which must exist, the top of this subtree and returns it; the caller has
// to store the result in place of node.
TreeNode *RotateRight(TreeNode *node) {
    TreeNode *child = node->left_child;
    node->left_child = child->right_child;
    child->right_child = node;
    // The old top is now below the child, so its depth must be renewed before the child's is
    // computed from it.
    UpdateDepth(node);
    UpdateDepth(child);
    return child;
}

// The mirror image of RotateRight: the right child must exist and becomes the top.
TreeNode *RotateLeft(TreeNode *node) {
    TreeNode *child = node->right_child;
    node->right_child = child->left_child;
    child->left_child = node;
    UpdateDepth(node);
    UpdateDepth(child);
    return child;
}

// Double rotation only when the inner grandchild is strictly deeper.
TreeNode *RotateRightFull(TreeNode *node) {
    TreeNode *child = node->left_child;
    // A single rotation hands the child's right subtree over to node, where it would stay just as
    // deep; turning the child first brings that subtree up.
    if (GetDepth(child->left_child) < GetDepth(child->right_child))
        node->left_child = RotateLeft(child);
    return RotateRight(node);
}

// Mirror image of RotateRightFull, for a right side that is too deep.
TreeNode *RotateLeftFull(TreeNode *node) {
    TreeNode *child = node->right_child;
    if (GetDepth(child->right_child) < GetDepth(child->left_child))
        node->right_child = RotateRight(child);
    return RotateLeft(node);
}

TreeNode *Balance(TreeNode *node) {
    // The depths are unsigned, so they are made signed before subtracting; 0 - 2 would otherwise
    // wrap to a huge number. Inserting 4, 3, 2, 1 gives node 4 a left depth of 2 and a right depth
    // of 0, and the rotation puts 3 on top.
    long imbalance = static_cast<long>(GetDepth(node->left_child)) -
                     static_cast<long>(GetDepth(node->right_child));
    if (imbalance > 1) return RotateRightFull(node);
    if (imbalance < -1) return RotateLeftFull(node);
    return node;
}

void ReplaceValue(TreeNode *node, const void *value_data, size_t value_len) {
    // realloc may move the block, so value_data must not point into this node's own value.
    auto *resized =
        static_cast<unsigned char *>(realloc(node->value_data, value_len ? value_len : 1));
    if (!resized) AllocationFailed("Failed to allocate value_data");
    if (value_len) memcpy(resized, value_data, value_len);
    node->value_data = resized;
    node->value_len = value_len;
}

// Writes 300 as 0xAC 0x02: the low seven bits are 0x2C, marked with the high bit, and 300 >> 7
// leaves 2.
bool WriteSize(size_t value, FILE *fout) {
    while (value >= 0x80) {
        if (fputc(static_cast<int>((value & 0x7f) | 0x80), fout) == EOF) return false;
        value >>= 7;
    }
    return fputc(static_cast<int>(value), fout) != EOF;
}

// False at end of file, or for a size longer than MaxSizeGroups groups.
bool ReadSize(FILE *fin, size_t *size) {
    size_t value = 0;
    for (int group = 0; group < MaxSizeGroups; group++) {
        int c = fgetc(fin);
        if (c == EOF) return false;
        // The cast comes before the shift because the fifth group is shifted by 28 bits, which an
        // int can't hold for all values.
        value |= static_cast<size_t>(c & 0x7f) << (7 * group);
        if (!(c & 0x80)) {
            *size = value;
            return true;
        }
    }
    return false;
}

// Reused from record to record, so the capacity only grows; whoever declares the buffer frees
// data.
struct ReadBuffer {
    unsigned char *data = nullptr;
    size_t capacity = 0;
};

// Reads exactly len bytes into buf, growing it only as far as the file really delivers.
bool ReadBytes(FILE *fin, ReadBuffer *buf, size_t len) {
    size_t have = 0;
    while (have < len) {
        size_t want = len - have < ReadChunk ? len - have : ReadChunk;
        if (have + want > buf->capacity) {
            // Doubles from 256, so that a first record of 300 bytes gets 512.
            size_t cap = buf->capacity ? buf->capacity : 256;
            while (cap < have + want)
                cap *= 2;
            auto *grown = static_cast<unsigned char *>(realloc(buf->data, cap));
            // A failed realloc leaves the old block in buf, where the caller still frees it.
            if (!grown) return false;
            buf->data = grown;
            buf->capacity = cap;
        }
        size_t got = fread(buf->data + have, 1, want, fin);
        have += got;
        if (got < want) return false;
    }
    return true;
}

// Writes a node before its children. The shape of the tree isn't stored, and after the first
// failed write ok keeps the rest from being written.
bool SaveTreeRecursive(const TreeNode *node, FILE *fout) {
    if (!node) return true;
    bool ok = true;
    // A zero size would end the loading and lose every later record, so such a record
    // (which the databases never hold) is left out of the file.
    if (node->key_len && node->value_len) {
        ok = WriteSize(node->key_len, fout);
        ok = ok && fwrite(node->key_data, 1, node->key_len, fout) == node->key_len;
        ok = ok && WriteSize(node->value_len, fout);
        ok = ok && fwrite(node->value_data, 1, node->value_len, fout) == node->value_len;
    }
    ok = ok && SaveTreeRecursive(node->left_child, fout);
    return ok && SaveTreeRecursive(node->right_child, fout);
}

// The file is whole when it ends right after a record (or the magic).
TreeNode *LoadTreeInternal(FILE *fin, TreeLoad *report) {
    TreeNode *root = nullptr;
    ReadBuffer key, value;
    report->whole = false;
    for (;;) {
        // One byte is read ahead to tell the end of the file after a full record from an end in
        // the middle of one, then put back for ReadSize.
        int c = fgetc(fin);
        if (c == EOF) {
            report->whole = !ferror(fin);
            break;
        }
        ungetc(c, fin);
        size_t key_len, value_len;
        if (!ReadSize(fin, &key_len) || key_len == 0) break;
        if (!ReadBytes(fin, &key, key_len)) break;
        if (!ReadSize(fin, &value_len) || value_len == 0) break;
        if (!ReadBytes(fin, &value, value_len)) break;
        // A key that occurs again replaces the earlier value, so the last record wins.
        root = AddNode(root, key.data, key_len, value.data, value_len);
        report->records++;
    }
    // All ways out of the loop come here, and the records read before a broken one are still
    // returned.
    free(key.data);
    free(value.data);
    return root;
}

// ---- Loading records of a known shape, with damaged records passed over ----

// The rest of a file, read as it comes (the file's size may be unknown or wrong).
bool ReadRest(FILE *fin, std::vector<unsigned char> *out) {
    unsigned char chunk[ReadChunk];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, fin)) > 0)
        out->insert(out->end(), chunk, chunk + got);
    return !ferror(fin);
}

// Does in memory what ReadSize does on a stream. It moves *at forward even when it fails; RecordAt
// passes its own copy of the position, so its callers aren't affected.
bool SizeAt(const std::vector<unsigned char> &d, size_t *at, size_t *size) {
    size_t value = 0;
    for (int group = 0; group < MaxSizeGroups; group++) {
        if (*at >= d.size()) return false;
        unsigned char c = d[(*at)++];
        value |= static_cast<size_t>(c & 0x7f) << (7 * group);
        if (!(c & 0x80)) {
            *size = value;
            return true;
        }
    }
    return false;
}

// Offsets into the bytes of the file; end is the position just after the record, where the next
// one should start.
struct ShapedRecord {
    size_t key_at, value_at, value_len, end;
};

// The record starting at `at`, when it is whole and of the shape.
bool RecordAt(const std::vector<unsigned char> &d, size_t at, const RecordShape &shape,
              ShapedRecord *r) {
    size_t key_len, value_len;
    if (!SizeAt(d, &at, &key_len) || key_len != shape.key_len) return false;
    // The subtraction can't wrap, since at never passes the end, whereas at + key_len could
    // overflow for a damaged size.
    if (d.size() - at < key_len) return false;
    r->key_at = at;
    at += key_len;
    if (!SizeAt(d, &at, &value_len)) return false;
    if (value_len == 0 || value_len < shape.min_value_len || value_len > shape.max_value_len)
        return false;
    if (d.size() - at < value_len) return false;
    // The optional check of the contents comes last, when the value is known to lie wholly within
    // the data.
    if (shape.value_ok && !shape.value_ok(d.data() + at, value_len)) return false;
    r->value_at = at;
    r->value_len = value_len;
    r->end = at + value_len;
    return true;
}

// A place to go on from after damage: a record there, and another right after it or the end.
// One record alone fits by chance too easily in random bytes.
bool ResumesAt(const std::vector<unsigned char> &d, size_t at, const RecordShape &shape) {
    ShapedRecord first, second;
    if (!RecordAt(d, at, shape, &first)) return false;
    // A record that ends exactly at the end of the data needs no second one to confirm it.
    return first.end == d.size() || RecordAt(d, first.end, shape, &second);
}

TreeNode *LoadShaped(FILE *fin, const RecordShape &shape, TreeLoad *report) {
    std::vector<unsigned char> d;
    bool read_all = ReadRest(fin, &d);
    TreeNode *root = nullptr;
    size_t at = 0;
    while (at < d.size()) {
        ShapedRecord r;
        // One good record is enough here, as the position is the start or directly follows a good
        // record or a confirmed restart.
        if (RecordAt(d, at, shape, &r)) {
            root = AddNode(root, d.data() + r.key_at, shape.key_len, d.data() + r.value_at,
                           r.value_len);
            report->records++;
            at = r.end;
            continue;
        }
        // Moves on byte by byte until reading can resume. If the record at 100 is broken and the
        // next place that fits is 140, 40 bytes are counted as skipped.
        size_t bad = at;
        for (at++; at < d.size() && !ResumesAt(d, at, shape); at++) {
        }
        report->skipped_bytes += at - bad;
    }
    // A read error makes the file not whole even if all bytes that did arrive were good records.
    report->whole = read_all && report->skipped_bytes == 0;
    return root;
}

} // namespace

// Returns the top of the subtree, which a rotation may have changed, so the caller must store it
// as its new root. The data is copied into the node.
TreeNode *AddNode(TreeNode *node, const void *key_data, size_t key_len, const void *value_data,
                  size_t value_len) {
    if (!node) return AllocateNode(key_data, key_len, value_data, value_len);
    int r = CmpKeys(key_data, key_len, node->key_data, node->key_len);
    if (r == 0) {
        // The shape doesn't change here, so no depth has to be renewed on the way back up.
        ReplaceValue(node, value_data, value_len);
        return node;
    }
    if (r < 0)
        node->left_child = AddNode(node->left_child, key_data, key_len, value_data, value_len);
    else
        node->right_child = AddNode(node->right_child, key_data, key_len, value_data, value_len);
    // Balance reads the stored depths, so the depth must be right at each level before the one
    // above looks at it.
    UpdateDepth(node);
    return Balance(node);
}

const TreeNode *FindNode(const TreeNode *node, const void *key_data, size_t key_len) {
    while (node) {
        int r = CmpKeys(key_data, key_len, node->key_data, node->key_len);
        if (r == 0) return node;
        node = r < 0 ? node->left_child : node->right_child;
    }
    return nullptr;
}

// Casting const away is fine here because the tree came in as non-const.
TreeNode *FindNode(TreeNode *node, const void *key_data, size_t key_len) {
    return const_cast<TreeNode *>(FindNode(static_cast<const TreeNode *>(node), key_data, key_len));
}

// Returns a copy that the caller must free. Null stands for a missing key as well as for lack of
// memory, and *value_len is then not set.
void *LookupValue(const TreeNode *node, const void *key_data, size_t key_len, size_t *value_len) {
    const TreeNode *found = FindNode(node, key_data, key_len);
    if (!found) return nullptr;
    void *copy = malloc(found->value_len ? found->value_len : 1);
    if (!copy) return nullptr;
    if (found->value_len) memcpy(copy, found->value_data, found->value_len);
    if (value_len) *value_len = found->value_len;
    return copy;
}

// The children go first, since their pointers can't be read once the node is freed.
void FreeNode(TreeNode *node) {
    if (!node) return;
    FreeNode(node->left_child);
    FreeNode(node->right_child);
    free(node->value_data);
    free(node->key_data);
    free(node);
}

// An empty tree is written as the magic alone, which LoadTree accepts as a whole file without
// records.
bool SaveTree(const TreeNode *node, FILE *fout) {
    if (fwrite(MAGIC, 1, sizeof MAGIC, fout) != sizeof MAGIC) return false;
    return SaveTreeRecursive(node, fout);
}

TreeNode *LoadTree(FILE *fin, TreeLoad *report, const RecordShape *shape) {
    TreeLoad ignored;
    if (!report) report = &ignored;
    *report = TreeLoad{};
    char magic[sizeof MAGIC];
    size_t got = fread(magic, 1, sizeof magic, fin);
    if (got != sizeof magic || memcmp(magic, MAGIC, sizeof MAGIC) != 0) {
        // Without the magic nothing in the file can be trusted to be a record.
        std::vector<unsigned char> rest;
        ReadRest(fin, &rest);
        // All bytes read count as skipped, including those of the failed magic; an empty file
        // counts none.
        report->skipped_bytes = got > 0 ? got + rest.size() : 0;
        return nullptr;
    }
    return shape ? LoadShaped(fin, *shape, report) : LoadTreeInternal(fin, report);
}

size_t CountNodes(const TreeNode *node) {
    return node ? 1 + CountNodes(node->left_child) + CountNodes(node->right_child) : 0;
}

#ifndef VELK_BUILD_DATA_DIR
// Without a directory from the build the entry is null, and the search passes over it.
#define VELK_BUILD_DATA_DIR nullptr
#endif
#ifndef VELK_SHARE_DIR
#define VELK_SHARE_DIR nullptr
#endif

// Searched in this order, so a file in the first directory hides one of the same name in the
// second.
const char *DatabaseDirectories[2] = {VELK_BUILD_DATA_DIR, VELK_SHARE_DIR};

namespace {

// A directory opens for reading too, and then reads as nothing: it is no database file.
FILE *OpenRegular(const char *path) {
    FILE *f = fopen(path, "rb");
    if (!f) return nullptr;
    struct stat st;
    if (fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
        fclose(f);
        // Set after fclose, which may change errno itself.
        errno = EISDIR;
        return nullptr;
    }
    return f;
}

// Compares device and inode, so one file is recognised under two paths or through a link. A null
// stream equals nothing, which lets OpenDatabaseFile pass null to exclude no file.
bool SameStream(FILE *a, FILE *b) {
    struct stat sa, sb;
    return a && b && fstat(fileno(a), &sa) == 0 && fstat(fileno(b), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

} // namespace

FILE *OpenDatabaseFile(const char *name) {
    FILE *f = OpenRegular(name);
    if (f) return f;
    // The search below overwrites errno; the caller is to learn why the name itself could not be
    // opened.
    int first_error = errno;
    char path[4096];
    if ((f = OpenShippedDatabaseFile(name, nullptr, path, sizeof path))) return f;
    errno = first_error;
    return nullptr;
}

// Finds the first copy that isn't the file already open as not_this. On success path holds the
// name of the opened file; after null its contents mean nothing.
FILE *OpenShippedDatabaseFile(const char *name, FILE *not_this, char *path, size_t size) {
    for (const char *dir : DatabaseDirectories) {
        if (!dir) continue;
        // A path that doesn't fit was cut off and could name another file, so that directory is
        // skipped.
        if (snprintf(path, size, "%s/%s", dir, name) >= int(size)) continue;
        FILE *f = OpenRegular(path);
        if (!f) continue;
        if (!SameStream(f, not_this)) return f;
        fclose(f);
    }
    return nullptr;
}

void PrintMissingDatabase(int error) {
    Print(XBoardMode ? 1 : 0, "Can't open database: %s\n", strerror(error));
}

// The caller must set *reported before the call; when it is true already, no message is printed,
// so several loads can share one report. *damaged is set either way, and f stays open.
TreeNode *LoadDatabaseFile(FILE *f, const char *name, const RecordShape &shape, bool *reported,
                           bool *damaged) {
    TreeLoad report;
    TreeNode *root = LoadTree(f, &report, &shape);
    if (damaged) *damaged = !report.whole;
    if (!report.whole && !*reported) {
        *reported = true;
        struct stat st;
        long size = fstat(fileno(f), &st) == 0 ? long(st.st_size) : -1;
        if (size == 0)
            Print(XBoardMode ? 1 : 0, "%s is damaged: the file is empty\n", name);
        else
            Print(XBoardMode ? 1 : 0,
                  "%s is damaged: only %zu entries could be read (the file has %ld bytes, %zu of "
                  "them unreadable)\n",
                  name, report.records, size, report.skipped_bytes);
    }
    return root;
}

// Keeps the old contents under the first free name out of name.damaged, name.damaged.1 up to
// name.damaged.999. A hard link leaves name itself in place until it is replaced; *moved tells
// UndoKeepDamaged when a rename had to do instead.
bool KeepDamagedFile(const char *name, char *kept, size_t size, bool *moved) {
    *moved = false;
    for (int n = 0; n < 1000; n++) {
        int len = n ? snprintf(kept, size, "%s.damaged.%d", name, n)
                    : snprintf(kept, size, "%s.damaged", name);
        if (len >= int(size)) {
            errno = ENAMETOOLONG;
            return false;
        }
        if (access(kept, F_OK) == 0) continue;
        // Through a symbolic link the linked file is the one replaced, so that one is kept.
        if (linkat(AT_FDCWD, name, AT_FDCWD, kept, AT_SYMLINK_FOLLOW) == 0) return true;
        // Another process may have taken the name since the test above, so the next number is
        // tried.
        if (errno == EEXIST) continue;
        // A file system without hard links: the file moves, and comes back if need be.
        if (rename(name, kept) == 0) {
            *moved = true;
            return true;
        }
        return false;
    }
    errno = EEXIST;
    return false;
}

// Takes back a successful KeepDamagedFile and needs the kept name and moved flag that it gave.
void UndoKeepDamaged(const char *name, const char *kept, bool moved) {
    if (moved)
        rename(kept, name);
    else
        unlink(kept);
}

bool WriteDatabaseFile(const TreeNode *root, const char *name) {
    ReplacementFile out;
    if (!OpenReplacement(&out, name, "wb")) return false;
    if (!SaveTree(root, out.f)) NoteReplacementError(&out); // the commit then fails with it
    return CommitReplacement(&out);
}

// The index holds pointers to the nodes and copies nothing, so the tree must outlive it. Nodes
// added later are not found through it.
TreeIndex::TreeIndex(TreeNode *tree) {
    IndexTree(tree);
}

void TreeIndex::IndexTree(TreeNode *node) {
    // Loops along the right children and recurses just for the left ones, which saves stack. Keys
    // of other lengths are left out.
    for (; node; node = node->right_child) {
        if (node->key_len == 8) Insert(KeyNumber(node->key_data), node);
        IndexTree(node->left_child);
    }
}

void TreeIndex::Insert(uint64_t key, TreeNode *node) {
    // At most half the slots are filled, so the probing below always meets an empty one. With 4096
    // slots and 2048 in use the next insert doubles the table; the first insert finds no slots and
    // creates them.
    if (2 * (used_ + 1) > slots_.size()) Grow();
    size_t i = Home(key);
    // On a collision the next slot is tried, and the mask leads from the last slot back to the
    // first.
    while (slots_[i].node && slots_[i].key != key)
        i = (i + 1) & mask_;
    if (!slots_[i].node) used_++;
    slots_[i] = {key, node};
}

void TreeIndex::Grow() {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.empty() ? 4096 : 2 * old.size(), Slot{0, nullptr});
    // Works as a mask because the size is a power of two: 4096 slots give 4095.
    mask_ = slots_.size() - 1;
    // Insert counts the entries again as they move over. They fill at most a quarter of the new
    // table, so it can't grow again meanwhile.
    used_ = 0;
    for (const Slot &slot : old)
        if (slot.node) Insert(slot.key, slot.node);
}

// The first byte becomes the lowest on any machine: 01 02 and six zero bytes give 0x0201. This
// isn't the order of CmpKeys, but the index needs only equality.
uint64_t KeyNumber(const unsigned char *key_data) {
    uint64_t key = 0;
    for (int i = 0; i < 8; i++)
        key |= uint64_t(key_data[i]) << (8 * i);
    return key;
}
