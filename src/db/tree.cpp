/*
 * Stores byte-string records in a height-balanced search tree and moves them to and from disk.
 * Insertion descends by key order, then refreshes depths and rotates on the way back up, so a
 * caller has to keep the root that add_node returns. Saving writes the magic and then
 * length-prefixed records; loading feeds each complete record through the same add_node, so the
 * file carries no shape of its own. The database helpers add a directory search, a damage report
 * and writing through a temporary file.
 */
#include "db/tree.h"

#include "base/print.h"
#include "db/replace_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

namespace {

// A size is written in 7-bit groups, least significant group first; every byte but the last
// has its high bit set. Sizes below 128 are a single byte.
constexpr int MaxSizeGroups = 5;
// Record bytes are read in chunks so that a hostile size cannot make us allocate far more
// than the file really holds.
constexpr size_t ReadChunk = 64 * 1024;

[[noreturn]] void AllocationFailed(const char *what) {
    perror(what);
    exit(1);
}

unsigned char *copy_bytes(const void *data, size_t len, const char *what) {
    // An empty input still gets one byte, because malloc(0) may return null and would then look
    // like a failed allocation.
    auto *copy = static_cast<unsigned char *>(malloc(len ? len : 1));
    if (!copy) AllocationFailed(what);
    if (len) memcpy(copy, data, len);
    return copy;
}

TreeNode *allocate_node(const void *key_data, size_t key_len, const void *value_data,
                        size_t value_len) {
    auto *node = static_cast<TreeNode *>(malloc(sizeof(TreeNode)));
    if (!node) AllocationFailed("Failed to allocate node");
    node->key_data = copy_bytes(key_data, key_len, "Failed to allocate key_data");
    node->key_len = key_len;
    node->value_data = copy_bytes(value_data, value_len, "Failed to allocate value_data");
    node->value_len = value_len;
    node->left_child = nullptr;
    node->right_child = nullptr;
    node->depth = 0;
    return node;
}

int cmp_keys(const void *key1, size_t len1, const void *key2, size_t len2) {
    // Position keys are 8 bytes: one big-endian word comparison orders them as memcmp does.
    if (len1 == 8 && len2 == 8) {
        uint64_t a, b;
        // memcpy avoids an unaligned read, and on a little-endian host the swap makes the first
        // byte the most significant: keys starting 00 ff and 01 00 then compare as 0x00ff... <
        // 0x0100...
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

inline unsigned int get_depth(const TreeNode *node) {
    return node ? node->depth : 0;
}

inline bool is_leaf(const TreeNode *node) {
    return !node->left_child && !node->right_child;
}

// A missing child and a leaf child weigh the same; the tree's shape depends on that.
void update_depth(TreeNode *node) {
    // Without this branch a leaf would get 1 + max(0, 0) = 1 and count as deeper than a missing
    // child.
    if (is_leaf(node)) {
        node->depth = 0;
        return;
    }
    unsigned int l = get_depth(node->left_child);
    unsigned int r = get_depth(node->right_child);
    node->depth = 1 + (l > r ? l : r);
}

// The left child must exist. Its right subtree holds keys between child and node, so it can move
// under node without breaking the order. node is updated first because child's new depth is
// computed from it.
TreeNode *rotate_right(TreeNode *node) {
    TreeNode *child = node->left_child;
    node->left_child = child->right_child;
    child->right_child = node;
    update_depth(node);
    update_depth(child);
    return child;
}

TreeNode *rotate_left(TreeNode *node) {
    TreeNode *child = node->right_child;
    node->right_child = child->left_child;
    child->left_child = node;
    update_depth(node);
    update_depth(child);
    return child;
}

// Double rotation only when the inner grandchild is strictly deeper.
TreeNode *rotate_right_full(TreeNode *node) {
    // A single rotation hands the child's inner subtree to node. If that is the deeper one, the
    // imbalance would only change sides, so it is first turned outward.
    TreeNode *child = node->left_child;
    if (get_depth(child->left_child) < get_depth(child->right_child))
        node->left_child = rotate_left(child);
    return rotate_right(node);
}

TreeNode *rotate_left_full(TreeNode *node) {
    TreeNode *child = node->right_child;
    if (get_depth(child->right_child) < get_depth(child->left_child))
        node->right_child = rotate_right(child);
    return rotate_left(node);
}

// Expects both child depths to be current. A difference above 1 means the deep side has depth 2 or
// more, so the rotations find a child there. Without the casts the unsigned 0 - 2 would wrap to a
// huge positive number and choose the wrong side.
TreeNode *balance(TreeNode *node) {
    long imbalance = static_cast<long>(get_depth(node->left_child)) -
                     static_cast<long>(get_depth(node->right_child));
    if (imbalance > 1) return rotate_right_full(node);
    if (imbalance < -1) return rotate_left_full(node);
    return node;
}

// value_data must not point into the node's own value, since realloc may release that buffer
// before the copy.
void replace_value(TreeNode *node, const void *value_data, size_t value_len) {
    auto *resized =
        static_cast<unsigned char *>(realloc(node->value_data, value_len ? value_len : 1));
    if (!resized) AllocationFailed("Failed to allocate value_data");
    if (value_len) memcpy(resized, value_data, value_len);
    node->value_data = resized;
    node->value_len = value_len;
}

// For example 300 becomes 0xac 0x02: its low seven bits are 0x2c, the high bit is added, and 300
// >> 7 leaves 2 for the last byte.
bool write_size(size_t value, FILE *fout) {
    while (value >= 0x80) {
        if (fputc(static_cast<int>((value & 0x7f) | 0x80), fout) == EOF) return false;
        value >>= 7;
    }
    return fputc(static_cast<int>(value), fout) != EOF;
}

// False at end of file, or for a size longer than MaxSizeGroups groups.
bool read_size(FILE *fin, size_t *size) {
    size_t value = 0;
    for (int group = 0; group < MaxSizeGroups; group++) {
        int c = fgetc(fin);
        if (c == EOF) return false;
        // The cast precedes the shift because the fifth group moves up by 28 bits, which can
        // exceed an int. Reading 0xac 0x02 gives 44 + (2 << 7) = 300.
        value |= static_cast<size_t>(c & 0x7f) << (7 * group);
        if (!(c & 0x80)) {
            *size = value;
            return true;
        }
    }
    return false;
}

struct ReadBuffer {
    unsigned char *data = nullptr;
    size_t capacity = 0;
};

// Reads exactly len bytes into buf, growing it only as far as the file really delivers.
bool read_bytes(FILE *fin, ReadBuffer *buf, size_t len) {
    size_t have = 0;
    while (have < len) {
        size_t want = len - have < ReadChunk ? len - have : ReadChunk;
        if (have + want > buf->capacity) {
            size_t cap = buf->capacity ? buf->capacity : 256;
            while (cap < have + want)
                cap *= 2;
            auto *grown = static_cast<unsigned char *>(realloc(buf->data, cap));
            // After a failed realloc the old block is still valid and held by buf, so the caller's
            // free covers it.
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

bool save_tree_recursive(const TreeNode *node, FILE *fout) {
    if (!node) return true;
    bool ok = true;
    // A zero size would end the loading and lose every later record, so such a record
    // (which the databases never hold) is left out of the file.
    if (node->key_len && node->value_len) {
        ok = write_size(node->key_len, fout);
        ok = ok && fwrite(node->key_data, 1, node->key_len, fout) == node->key_len;
        ok = ok && write_size(node->value_len, fout);
        ok = ok && fwrite(node->value_data, 1, node->value_len, fout) == node->value_len;
    }
    ok = ok && save_tree_recursive(node->left_child, fout);
    return ok && save_tree_recursive(node->right_child, fout);
}

// The file is whole when it ends right after a record (or the magic).
TreeNode *load_tree_internal(FILE *fin, TreeLoad *report) {
    TreeNode *root = nullptr;
    ReadBuffer key, value;
    report->whole = false;
    for (;;) {
        // Peeking one byte tells a clean end from a cut record: the end of the file inside a
        // record breaks out with whole still false. A read error also yields EOF, hence the ferror
        // test.
        int c = fgetc(fin);
        if (c == EOF) {
            report->whole = !ferror(fin);
            break;
        }
        ungetc(c, fin);
        size_t key_len, value_len;
        if (!read_size(fin, &key_len) || key_len == 0) break;
        if (!read_bytes(fin, &key, key_len)) break;
        if (!read_size(fin, &value_len) || value_len == 0) break;
        if (!read_bytes(fin, &value, value_len)) break;
        // Reached only when key and value are both complete, so no partial record enters the tree.
        // A repeated key replaces the earlier value but still counts, so records can exceed
        // count_nodes.
        root = add_node(root, key.data, key_len, value.data, value_len);
        report->records++;
    }
    free(key.data);
    free(value.data);
    return root;
}

} // namespace

// Ascending keys 1, 2, 3 form a chain that is left alone, since node 1 has depth 1 on its right
// and 0 on its left. Adding 4 makes that 2 against 0, and a left rotation puts 2 on top.
TreeNode *add_node(TreeNode *node, const void *key_data, size_t key_len, const void *value_data,
                   size_t value_len) {
    if (!node) return allocate_node(key_data, key_len, value_data, value_len);
    int r = cmp_keys(key_data, key_len, node->key_data, node->key_len);
    if (r == 0) {
        replace_value(node, value_data, value_len);
        return node;
    }
    if (r < 0)
        node->left_child = add_node(node->left_child, key_data, key_len, value_data, value_len);
    else
        node->right_child = add_node(node->right_child, key_data, key_len, value_data, value_len);
    update_depth(node);
    return balance(node);
}

const TreeNode *find_node(const TreeNode *node, const void *key_data, size_t key_len) {
    while (node) {
        int r = cmp_keys(key_data, key_len, node->key_data, node->key_len);
        if (r == 0) return node;
        node = r < 0 ? node->left_child : node->right_child;
    }
    return nullptr;
}

TreeNode *find_node(TreeNode *node, const void *key_data, size_t key_len) {
    // The cast to const selects the other overload; without it this function would call itself
    // forever.
    return const_cast<TreeNode *>(
        find_node(static_cast<const TreeNode *>(node), key_data, key_len));
}

// *value_len is written only on success, so a caller has to test the pointer before using it.
void *lookup_value(const TreeNode *node, const void *key_data, size_t key_len, size_t *value_len) {
    const TreeNode *found = find_node(node, key_data, key_len);
    if (!found) return nullptr;
    void *copy = malloc(found->value_len ? found->value_len : 1);
    if (!copy) return nullptr;
    if (found->value_len) memcpy(copy, found->value_data, found->value_len);
    if (value_len) *value_len = found->value_len;
    return copy;
}

void free_node(TreeNode *node) {
    if (!node) return;
    free_node(node->left_child);
    free_node(node->right_child);
    free(node->value_data);
    free(node->key_data);
    free(node);
}

bool save_tree(const TreeNode *node, FILE *fout) {
    if (fwrite(MAGIC, 1, sizeof MAGIC, fout) != sizeof MAGIC) return false;
    return save_tree_recursive(node, fout);
}

// The report is reset before the magic is read, so the early returns leave it at not whole with 0
// records. A file of just the magic also gives nullptr, but with whole set.
TreeNode *load_tree(FILE *fin, TreeLoad *report) {
    TreeLoad ignored;
    if (!report) report = &ignored;
    *report = TreeLoad{};
    char magic[sizeof MAGIC];
    if (fread(magic, 1, sizeof magic, fin) != sizeof magic) return nullptr;
    if (memcmp(magic, MAGIC, sizeof MAGIC) != 0) return nullptr;
    return load_tree_internal(fin, report);
}

size_t count_nodes(const TreeNode *node) {
    return node ? 1 + count_nodes(node->left_child) + count_nodes(node->right_child) : 0;
}

#ifndef VELK_BUILD_DATA_DIR
#define VELK_BUILD_DATA_DIR nullptr
#endif
#ifndef VELK_SHARE_DIR
#define VELK_SHARE_DIR nullptr
#endif

const char *DatabaseDirectories[2] = {VELK_BUILD_DATA_DIR, VELK_SHARE_DIR};

FILE *open_database_file(const char *name) {
    FILE *f = fopen(name, "rb");
    if (f) return f;
    // Later fopen attempts may overwrite errno, so the working directory's reason is kept and put
    // back.
    int first_error = errno;
    for (const char *dir : DatabaseDirectories) {
        if (!dir) continue;
        char path[4096];
        // A path that does not fit is skipped, since a truncated one could name another file.
        if (snprintf(path, sizeof path, "%s/%s", dir, name) >= int(sizeof path)) continue;
        if ((f = fopen(path, "rb"))) return f;
    }
    errno = first_error;
    return nullptr;
}

void PrintMissingDatabase(int error) {
    Print(XBoardMode ? 1 : 0, "Can't open database: %s\n", strerror(error));
}

// f stays open for the caller to close. A damaged file still returns the tree of the records read
// before the break, and a wrong magic is reported as 0 entries.
TreeNode *load_database_file(FILE *f, const char *name, bool *reported) {
    TreeLoad report;
    TreeNode *root = load_tree(f, &report);
    if (!report.whole && !*reported) {
        *reported = true;
        struct stat st;
        long size = fstat(fileno(f), &st) == 0 ? long(st.st_size) : -1;
        Print(XBoardMode ? 1 : 0,
              "%s is damaged: only %zu entries could be read (the file has %ld bytes)\n", name,
              report.records, size);
    }
    return root;
}

bool write_database_file(const TreeNode *root, const char *name) {
    ReplacementFile out;
    if (!OpenReplacement(&out, name, "wb")) return false;
    save_tree(root, out.f); // a failed write is seen again by the commit
    return CommitReplacement(&out);
}
