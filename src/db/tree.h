// Height-balanced binary tree of byte-string keys and values, and its "ATRE" file format.
// Every database of the program (book, learning, ECO) and the configuration reader's
// mappings are such trees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

struct TreeNode {
    unsigned char *key_data; // own copy of the key
    size_t key_len;
    unsigned char *value_data; // own copy of the value
    size_t value_len;
    TreeNode *left_child;
    TreeNode *right_child;
    unsigned int depth; // 0 for a leaf, else 1 + the deeper child's depth
};
using tree_node_t = TreeNode;

inline constexpr char MAGIC[4] = {'A', 'T', 'R', 'E'};

// Inserts copies of key and value, or replaces the value of an existing key (shape unchanged).
// Returns the new root of the subtree. Ends the process when memory runs out.
TreeNode *AddNode(TreeNode *node, const void *key_data, size_t key_len, const void *value_data,
                  size_t value_len);

// A malloc'ed copy of the value under the key (release it with free), or nullptr when the key
// is absent or the copy cannot be allocated. The value's size goes to *value_len when given.
void *LookupValue(const TreeNode *node, const void *key_data, size_t key_len,
                  size_t *value_len = nullptr);

// The node holding the key, or nullptr; lets callers read a value without copying it.
const TreeNode *FindNode(const TreeNode *node, const void *key_data, size_t key_len);
// The same for a caller that changes the value in place (the shape stays as it is).
TreeNode *FindNode(TreeNode *node, const void *key_data, size_t key_len);

// Releases a whole tree; nullptr is allowed.
void FreeNode(TreeNode *node);

// Writes the magic and every record in pre-order. Returns false when any write failed,
// so that callers can keep what a failed write would otherwise lose.
bool SaveTree(const TreeNode *node, FILE *fout);

// How a loading went: whole is false when the magic is wrong or missing, or a record was
// truncated, malformed or (with a shape) not of the shape, so that bytes had to be passed over.
struct TreeLoad {
    bool whole = false;
    size_t records = 0;       // records read and inserted
    size_t skipped_bytes = 0; // bytes that held no usable record (all, without the magic)
};

// What every record of a database file looks like. The format has no markers between records,
// so only this lets a reader tell a damaged record from a sound one and find the next.
struct RecordShape {
    size_t key_len;
    size_t min_value_len, max_value_len;
    bool (*value_ok)(const unsigned char *value, size_t len) = nullptr; // further checks
};

// Builds a new tree from an open file; nullptr for an empty tree, a wrong magic or a file
// shorter than the magic. Without a shape a truncated or malformed record ends the loading;
// the records before it stay. With a shape a record that does not fit it is passed over and
// the loading goes on at the next place where two records in a row (or one at the file's end)
// fit, so a few damaged bytes cost only the records they hit. The report, when asked for,
// tells whether the file was whole.
TreeNode *LoadTree(FILE *fin, TreeLoad *report = nullptr, const RecordShape *shape = nullptr);

// Number of nodes of a tree.
size_t CountNodes(const TreeNode *node);

// The nodes of a tree with 8-byte keys, found by the key as a number (least significant byte
// first, as KeyBytes stores it) in an open-addressing table: a walk over a book looks up every
// move of every position, and a tree descent per lookup (two cache misses per level) costs more
// than the rest of the walk. Nodes never move when the tree rebalances, so an index stays valid
// while nodes are added, as long as each new one is inserted too.
class TreeIndex {
  public:
    TreeIndex() = default;
    // Every node of the tree whose key has 8 bytes.
    explicit TreeIndex(TreeNode *tree);
    TreeNode *Find(uint64_t key) const {
        if (slots_.empty()) return nullptr;
        for (size_t i = Home(key);; i = (i + 1) & mask_) {
            if (!slots_[i].node) return nullptr;
            if (slots_[i].key == key) return slots_[i].node;
        }
    }
    void Insert(uint64_t key, TreeNode *node);

  private:
    struct Slot {
        uint64_t key;
        TreeNode *node; // null: free
    };
    size_t Home(uint64_t key) const { return size_t(key ^ key >> 32) & mask_; }
    void Grow();
    void IndexTree(TreeNode *node);
    std::vector<Slot> slots_;
    size_t mask_ = 0;
    size_t used_ = 0;
};

// The number an 8-byte key stands for (see TreeIndex).
uint64_t KeyNumber(const unsigned char *key_data);

// ---- Helpers shared by the database files built on the tree ----

// A position key as the databases store it: 8 bytes, least significant first.
struct KeyBytes {
    unsigned char bytes[8];
    explicit KeyBytes(uint64_t key) {
        for (int i = 0; i < 8; i++)
            bytes[i] = static_cast<unsigned char>(key >> (8 * i));
    }
};

inline void PutLe32(unsigned char *out, uint32_t v) {
    for (int i = 0; i < 4; i++)
        out[i] = static_cast<unsigned char>(v >> (8 * i));
}
inline uint32_t GetLe32(const unsigned char *in) {
    return uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | uint32_t(in[3]) << 24;
}

// Where the shipped databases are looked for after the working directory: the build's own
// data directory, then the installed one. Tests may replace the entries (nullptr = unused).
extern const char *DatabaseDirectories[2];

// Opens name for reading in the working directory, else in the database directories.
// nullptr when none can be opened; errno then tells why the working directory's failed.
FILE *OpenDatabaseFile(const char *name);
// The same from the database directories only, skipping the file already open as `not_this`
// (may be null); the path opened goes to path. For a fallback when a file is damaged.
FILE *OpenShippedDatabaseFile(const char *name, FILE *not_this, char *path, size_t size);

// "Can't open database: <reason>". An interface takes an engine's "No such file or directory"
// for a failed start, so under one the note goes to the log only.
void PrintMissingDatabase(int error);

// load_tree for a database file whose records have the given shape. A damaged one is reported,
// unless *reported is already set, as "<name> is damaged: ..." with the number of entries read
// (under an interface the note goes to the log only, as above); *reported is then set, and
// *damaged (when given) tells whether the file was damaged.
TreeNode *LoadDatabaseFile(FILE *f, const char *name, const RecordShape &shape, bool *reported,
                           bool *damaged = nullptr);

// Keeps a damaged database file under another name, "<name>.damaged" (or "<name>.damaged.N"
// when that is taken), before a new file takes its name: nothing read from it is written
// anywhere, so the original is all there is. The file stays in place as well (a second name)
// where the file system allows; UndoKeepDamaged takes the second name back. The name used
// goes to kept. False, with errno set, when it cannot be kept.
bool KeepDamagedFile(const char *name, char *kept, size_t size, bool *moved);
void UndoKeepDamaged(const char *name, const char *kept, bool moved);

// Writes the tree to name through a temporary file that replaces name only when every byte
// was written, so a failing disk never destroys the previous file. False (errno set) on failure.
bool WriteDatabaseFile(const TreeNode *root, const char *name);
