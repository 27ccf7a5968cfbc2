// Height-balanced binary tree of byte-string keys and values, and its "ATRE" file format.
// Every database of the program (book, learning, ECO) and the configuration reader's
// mappings are such trees.
#pragma once

#include <cstddef>
#include <cstdio>

struct TreeNode {
    unsigned char *key_data;   // own copy of the key
    size_t key_len;
    unsigned char *value_data; // own copy of the value
    size_t value_len;
    TreeNode *left_child;
    TreeNode *right_child;
    unsigned int depth;        // 0 for a leaf, else 1 + the deeper child's depth
};
using tree_node_t = TreeNode;

inline constexpr char MAGIC[4] = {'A', 'T', 'R', 'E'};

// Inserts copies of key and value, or replaces the value of an existing key (shape unchanged).
// Returns the new root of the subtree. Ends the process when memory runs out.
TreeNode *add_node(TreeNode *node, const void *key_data, size_t key_len, const void *value_data,
                   size_t value_len);

// A malloc'ed copy of the value under the key (release it with free), or nullptr when the key
// is absent or the copy cannot be allocated. The value's size goes to *value_len when given.
void *lookup_value(const TreeNode *node, const void *key_data, size_t key_len,
                   size_t *value_len = nullptr);

// The node holding the key, or nullptr; lets callers read a value without copying it.
const TreeNode *find_node(const TreeNode *node, const void *key_data, size_t key_len);

// Releases a whole tree; nullptr is allowed.
void free_node(TreeNode *node);

// Writes the magic and every record in pre-order. Returns false when any write failed,
// so that callers can keep what a failed write would otherwise lose.
bool save_tree(const TreeNode *node, FILE *fout);

// Builds a new tree from an open file; nullptr for an empty tree, a wrong magic or a file
// shorter than the magic. A truncated or malformed record ends the loading; the records
// before it stay.
TreeNode *load_tree(FILE *fin);

// Number of nodes of a tree.
size_t count_nodes(const TreeNode *node);
