/*
 * Exercises the keyed binary tree and its file format by building trees, saving them to bytes,
 * loading those bytes and comparing the result with a std::map or fixed expectations. Save and
 * LoadBytes convert between a tree and its file content, and LoadPairs goes further by flattening
 * the loaded tree, checking its structure and freeing it. ParseRecords decodes the format without
 * the loader, which gives the cut and damage tests an independent source of record offsets. A test
 * owns the trees it builds or loads and releases them with FreeNode.
 */
#include "db/tree.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::string;
using Pairs = std::map<Bytes, Bytes>;

Bytes KeyOf(const TreeNode *n) {
    // The explicit length keeps zero bytes, which binary keys contain: NumberKey(1) starts with
    // three of them.
    return Bytes(reinterpret_cast<char *>(n->key_data), n->key_len);
}

// 4-byte big-endian keys sort like their numbers.
Bytes NumberKey(uint32_t v) {
    // 255 becomes 00 00 00 ff and 256 becomes 00 00 01 00, so byte order and number order agree;
    // low byte first would put 256 before 255.
    return Bytes{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// The caller must keep the returned pointer as its root, because rebalancing can lift another node
// to the top.
TreeNode *Add(TreeNode *root, const Bytes &key, const Bytes &value) {
    return AddNode(root, key.data(), key.size(), value.data(), value.size());
}

void Collect(const TreeNode *n, Pairs *out) {
    if (!n) return;
    (*out)[KeyOf(n)] = Bytes(reinterpret_cast<char *>(n->value_data), n->value_len);
    Collect(n->left_child, out);
    Collect(n->right_child, out);
}

// Counts nodes on the longest path, so a leaf is 1 here but 0 in the stored depth. It walks the
// links and ignores the depth field, so a wrong depth cannot hide a tall tree.
int Height(const TreeNode *n) {
    return n ? 1 + std::max(Height(n->left_child), Height(n->right_child)) : 0;
}

unsigned StoredDepth(const TreeNode *n) {
    return n ? n->depth : 0;
}

// Checks ordering, the stored depth rule (missing child and leaf weigh the same) and balance.
void CheckInvariants(const TreeNode *n, const Bytes *low, const Bytes *high) {
    if (!n) return;
    Bytes key = KeyOf(n);
    if (low) {
        // Both bounds are strict, so a key stored twice fails as well as a misplaced one. A null
        // bound means that side is still open, as at the root.
        ASSERT_LT(*low, key);
    }
    if (high) {
        ASSERT_LT(key, *high);
    }
    unsigned l = StoredDepth(n->left_child), r = StoredDepth(n->right_child);
    // Leaves need their own case: max(0, 0) + 1 would give 1, which is the depth of a node with
    // one leaf child.
    unsigned want = (!n->left_child && !n->right_child) ? 0 : 1 + std::max(l, r);
    ASSERT_EQ(n->depth, want);
    // The casts come first because unsigned 0 - 1 would wrap to a huge number.
    ASSERT_LE(std::abs(int(l) - int(r)), 1);
    // The local key bounds both subtrees and outlives the calls that point to it. A failed ASSERT
    // leaves only the current call, so callers go on with their other subtree.
    CheckInvariants(n->left_child, low, &key);
    CheckInvariants(n->right_child, &key, high);
}

// The whole content of a saved tree.
Bytes Save(const TreeNode *root) {
    FILE *f = tmpfile();
    EXPECT_TRUE(SaveTree(root, f));
    Bytes out;
    // Saving leaves the position at the end; without going back, the loop would read nothing.
    rewind(f);
    // An int holds EOF apart from the byte 0xff, which random values do contain.
    for (int c; (c = fgetc(f)) != EOF;)
        out.push_back(char(c));
    fclose(f);
    return out;
}

TreeNode *LoadBytes(const Bytes &content, TreeLoad *report = nullptr,
                    const RecordShape *shape = nullptr) {
    FILE *f = tmpfile();
    fwrite(content.data(), 1, content.size(), f);
    rewind(f);
    TreeNode *root = LoadTree(f, report, shape);
    fclose(f);
    return root;
}

Pairs LoadPairs(const Bytes &content, TreeLoad *report = nullptr,
                const RecordShape *shape = nullptr) {
    TreeNode *root = LoadBytes(content, report, shape);
    Pairs p;
    Collect(root, &p);
    // Every test that loads through here also checks order, depth and balance. A null root passes
    // and yields an empty map.
    CheckInvariants(root, nullptr, nullptr);
    FreeNode(root);
    return p;
}

// Writes seven bits per byte, low group first, with the high bit set on all but the last. 200
// gives 0xc8 (72 with the high bit) and then 0x01; 0 still gives one byte.
Bytes Encode(size_t size) {
    Bytes out;
    while (size >= 0x80) {
        out.push_back(char((size & 0x7f) | 0x80));
        size >>= 7;
    }
    out.push_back(char(size));
    return out;
}

Bytes RandomBytes(std::mt19937 &rng, size_t len) {
    Bytes b(len, '\0');
    for (auto &c : b)
        c = char(rng());
    return b;
}

TEST(Tree, EmptyTreeIsJustTheMagic) {
    EXPECT_EQ(Save(nullptr), "ATRE");
    // A wrong magic gives an empty result too, so the pointer alone cannot tell an empty tree from
    // a bad file; TreeLoad can.
    EXPECT_EQ(LoadBytes("ATRE"), nullptr);
}

TEST(Tree, AscendingInsertsKeepAChainUntilTheFourth) {
    TreeNode *root = nullptr;
    for (char k = 1; k <= 3; k++)
        root = Add(root, Bytes(1, k), "v");
    // A missing child and a leaf weigh the same, so three ascending keys stay a chain.
    ASSERT_EQ(KeyOf(root), Bytes(1, 1));
    ASSERT_EQ(root->left_child, nullptr);
    ASSERT_EQ(KeyOf(root->right_child), Bytes(1, 2));
    ASSERT_EQ(KeyOf(root->right_child->right_child), Bytes(1, 3));

    // Key 4 raises the right side of node 1 to depth 2 against 0 for its missing left child, so
    // the tree rotates left at the root and 2 comes up.
    root = Add(root, Bytes(1, 4), "v");
    ASSERT_EQ(KeyOf(root), Bytes(1, 2));
    ASSERT_EQ(KeyOf(root->left_child), Bytes(1, 1));
    ASSERT_EQ(KeyOf(root->right_child), Bytes(1, 3));
    ASSERT_EQ(root->right_child->left_child, nullptr);
    ASSERT_EQ(KeyOf(root->right_child->right_child), Bytes(1, 4));
    FreeNode(root);
}

TEST(Tree, ThousandAscendingKeysGiveHeightEleven) {
    TreeNode *root = nullptr;
    for (uint32_t k = 1; k <= 1000; k++)
        root = Add(root, NumberKey(k), "x");
    // 1000 nodes need at least 10 levels, as 9 hold only 511; the looser balance rule costs one
    // more.
    EXPECT_EQ(Height(root), 11);
    EXPECT_EQ(CountNodes(root), 1000u);
    CheckInvariants(root, nullptr, nullptr);
    FreeNode(root);
}

TEST(Tree, RandomInsertsKeepOrderDepthAndBalance) {
    std::mt19937 rng(7);
    TreeNode *root = nullptr;
    Pairs want;
    // With 2000 possible keys, at least 1000 of the 3000 inserts replace a value, so replacement
    // is tested along with growth.
    for (int i = 0; i < 3000; i++) {
        Bytes key = NumberKey(rng() % 2000), value = RandomBytes(rng, 1 + rng() % 9);
        want[key] = value;
        root = Add(root, key, value);
        if (i % 300 == 0) CheckInvariants(root, nullptr, nullptr);
    }
    CheckInvariants(root, nullptr, nullptr);
    Pairs got;
    Collect(root, &got);
    EXPECT_EQ(got, want);
    FreeNode(root);
}

TEST(Tree, ReplacingAValueChangesItsBytesAndSize) {
    TreeNode *root = Add(nullptr, "key", "short");
    TreeNode *before = root;
    root = Add(root, "key", Bytes(200, 'z'));
    // Replacing a value keeps the node itself, even when the new value is much longer.
    EXPECT_EQ(root, before);
    size_t len = 0;
    auto *v = static_cast<char *>(LookupValue(root, "key", 3, &len));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(Bytes(v, len), Bytes(200, 'z'));
    // The looked-up value is the caller's to free; the tree stays usable afterwards.
    free(v);
    root = Add(root, "key", "ab");
    v = static_cast<char *>(LookupValue(root, "key", 3, &len));
    EXPECT_EQ(Bytes(v, len), "ab");
    free(v);
    EXPECT_EQ(CountNodes(root), 1u);
    FreeNode(root);
}

TEST(Tree, PrefixKeySortsFirstAndStaysDistinct) {
    TreeNode *root = Add(nullptr, "abc", "long");
    root = Add(root, "ab", "short");
    EXPECT_EQ(CountNodes(root), 2u);
    EXPECT_EQ(KeyOf(root), "abc");
    ASSERT_NE(root->left_child, nullptr);
    EXPECT_EQ(KeyOf(root->left_child), "ab");
    // A key that is only a prefix of stored keys must not match them.
    EXPECT_EQ(LookupValue(root, "a", 1), nullptr);
    size_t len = 0;
    char *v = static_cast<char *>(LookupValue(root, "ab", 2, &len));
    EXPECT_EQ(Bytes(v, len), "short");
    free(v);
    FreeNode(root);
}

TEST(Tree, SizesAreSevenBitGroupsLeastSignificantFirst) {
    TreeNode *root = Add(nullptr, "k", Bytes(300, 'q'));
    Bytes file = Save(root);
    // 300 = 2 * 128 + 44: the low group 44 with the continuation bit, then 2.
    EXPECT_EQ(file.substr(0, 8), Bytes("ATRE\x01k\xac\x02", 8));
    // The 8 bytes before the value are 4 of magic, 1 key size, 1 key byte and 2 of value size.
    EXPECT_EQ(file.size(), 8u + 300u);
    EXPECT_EQ(LoadPairs(file), (Pairs{{"k", Bytes(300, 'q')}}));
    FreeNode(root);
}

TEST(Tree, HundredThousandRandomPairsSurviveARoundTrip) {
    std::mt19937 rng(12345);
    TreeNode *root = nullptr;
    Pairs want;
    for (int i = 0; i < 100000; i++) {
        Bytes key = RandomBytes(rng, 8), value = RandomBytes(rng, 1 + rng() % 300);
        want[key] = value;
        root = Add(root, key, value);
    }
    Bytes file = Save(root);
    FreeNode(root);
    EXPECT_EQ(LoadPairs(file), want);
}

// Records in file order with their end offsets, as a reader must see them.
struct Record {
    Bytes key, value;
    // Offset just past the value's last byte, so a file cut exactly here still holds the record.
    size_t end;
};

// Expects a well-formed file: it skips four bytes of magic unchecked and does not validate the
// sizes it reads.
std::vector<Record> ParseRecords(const Bytes &file) {
    std::vector<Record> out;
    size_t pos = 4;
    auto size_of_entry = [&](size_t *v) {
        *v = 0;
        // For ac 02 the first byte gives 44 and the second adds 2 << 7, making 300; the clear high
        // bit then ends the size.
        for (int shift = 0; pos < file.size(); shift += 7) {
            unsigned char c = file[pos++];
            *v |= size_t(c & 0x7f) << shift;
            if (!(c & 0x80)) return;
        }
    };
    while (pos < file.size()) {
        size_t k, v;
        size_of_entry(&k);
        Bytes key = file.substr(pos, k);
        pos += k;
        size_of_entry(&v);
        Bytes value = file.substr(pos, v);
        pos += v;
        out.push_back({key, value, pos});
    }
    return out;
}

TEST(Tree, TruncatedFileKeepsEveryCompleteRecordBeforeTheCut) {
    std::mt19937 rng(99);
    TreeNode *root = nullptr;
    for (int i = 0; i < 40; i++)
        root = Add(root, RandomBytes(rng, 1 + rng() % 10), RandomBytes(rng, 1 + rng() % 200));
    Bytes file = Save(root);
    FreeNode(root);
    std::vector<Record> records = ParseRecords(file);
    // A repeated random key would replace a value and leave fewer than 40 records.
    ASSERT_EQ(records.size(), 40u);
    ASSERT_EQ(records.back().end, file.size());
    for (size_t cut = 0; cut <= file.size(); cut++) {
        Pairs want;
        for (const Record &r : records)
            if (r.end <= cut) want[r.key] = r.value;
        ASSERT_EQ(LoadPairs(file.substr(0, cut)), want) << "cut at " << cut;
    }
}

TEST(Tree, HostileFilesLoadWhatIsSoundAndNeverMore) {
    // The literal is split because "\x01a" would read as one hex escape.
    const Bytes good = Bytes("ATRE\x01"
                             "a"
                             "\x01"
                             "b",
                             8);
    struct Case {
        const char *what;
        Bytes content;
        Pairs want;
    };
    // Without a shape, loading stops at the first bad record: after a zero key size, the intact z
    // record behind it must stay unread. Five size groups are accepted, so 83 80 80 80 00 reads as
    // 3, but six are not. The huge size claims 4294967295 bytes where three follow.
    const Case cases[] = {
        {"empty file", "", {}},
        {"short magic", "ATR", {}},
        {"wrong magic",
         Bytes("ETRA\x01"
               "a"
               "\x01"
               "b",
               8),
         {}},
        {"zero key size ends", good + Bytes("\x00\x01z\x01y", 5), {{"a", "b"}}},
        {"zero value size ends", good + Bytes("\x01z\x00\x01y", 5), {{"a", "b"}}},
        {"size of six groups",
         good + Bytes("\x81\x81\x81\x81\x81\x01", 6) + "k\x01v",
         {{"a", "b"}}},
        {"size cut inside its groups", good + "\x81", {{"a", "b"}}},
        {"huge claimed value",
         good + "\x01z" + Bytes("\xff\xff\xff\xff\x0f", 5) + "abc",
         {{"a", "b"}}},
        {"five-group size is read",
         good + Bytes("\x83\x80\x80\x80\x00", 5) + "xyz" + Encode(2) + "vw",
         {{"a", "b"}, {"xyz", "vw"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(LoadPairs(c.content), c.want) << c.what;

    std::mt19937 rng(5);
    for (int i = 0; i < 200; i++) {
        Bytes junk = RandomBytes(rng, rng() % 2000);
        // Odd rounds get the magic, so their junk reaches the record reader.
        if (i % 2) junk = "ATRE" + junk;
        TreeNode *root = LoadBytes(junk);
        CheckInvariants(root, nullptr, nullptr);
        FreeNode(root);
    }
}

TEST(Tree, ZeroSizedRecordsAreLeftOutSoLaterRecordsSurvive) {
    TreeNode *root = nullptr;
    // This node is the root with both others below it. Writing its zero value size would end the
    // load there, so saving must skip the record but still visit its children.
    root = Add(root, "m", "");
    root = Add(root, "a", "1");
    root = Add(root, "z", "2");
    EXPECT_EQ(LoadPairs(Save(root)), (Pairs{{"a", "1"}, {"z", "2"}}));
    FreeNode(root);
}

// The loader tells a file that ends after a record from one cut or spoilt before its end,
// and counts the records it read.
TEST(Tree, LoadReportTellsWholeFilesFromDamagedOnes) {
    std::mt19937 rng(17);
    TreeNode *root = nullptr;
    for (int i = 0; i < 12; i++)
        root = Add(root, RandomBytes(rng, 1 + rng() % 8), RandomBytes(rng, 1 + rng() % 30));
    Bytes file = Save(root);
    FreeNode(root);
    std::vector<Record> records = ParseRecords(file);
    for (size_t cut = 0; cut <= file.size(); cut++) {
        size_t complete = 0;
        // The bare magic is a whole file holding no records.
        bool at_end = cut == 4;
        for (const Record &r : records) {
            if (r.end <= cut) complete++;
            at_end |= r.end == cut;
        }
        TreeLoad report;
        // A preset count shows that the loader sets it itself, even when it reads nothing.
        report.records = 99;
        FreeNode(LoadBytes(file.substr(0, cut), &report));
        EXPECT_EQ(report.whole, at_end) << "cut at " << cut;
        EXPECT_EQ(report.records, cut < 4 ? 0 : complete) << "cut at " << cut;
    }
    const struct {
        const char *what;
        Bytes content;
        bool whole;
        size_t records;
    } cases[] = {
        {"empty tree", "ATRE", true, 0},
        {"wrong magic", "ETRA", false, 0},
        {"zero key size",
         Bytes("ATRE\x01"
               "a"
               "\x01"
               "b"
               "\x00\x01z\x01y",
               13),
         false, 1},
        {"six-group size", Bytes("ATRE\x81\x81\x81\x81\x81\x01", 10), false, 0},
    };
    for (const auto &c : cases) {
        TreeLoad report;
        FreeNode(LoadBytes(c.content, &report));
        EXPECT_EQ(report.whole, c.whole) << c.what;
        EXPECT_EQ(report.records, c.records) << c.what;
    }
}

// A database of 8-byte keys and 20-byte values, as the book holds, damaged in several ways: with
// the records' shape known the loader passes over the damaged bytes and keeps every record they
// did not hit.
TEST(Tree, ShapedLoadingPassesOverDamagedRecords) {
    const RecordShape shape = {8, 20, 20};
    std::mt19937 rng(23);
    TreeNode *root = nullptr;
    for (int i = 0; i < 60; i++)
        root = Add(root, RandomBytes(rng, 8), RandomBytes(rng, 20));
    const Bytes file = Save(root);
    FreeNode(root);
    const std::vector<Record> records = ParseRecords(file);
    ASSERT_EQ(records.size(), 60u);
    // A record takes 1 + 8 + 1 + 20 = 30 bytes, so middle is 4 + 30 * 30 = 904, the key size byte
    // of the 31st record; its value size is at middle + 9.
    const size_t record_size = 30, middle = records[30].end - record_size;
    struct Case {
        const char *what;
        Bytes content;
        size_t lost;    // records the damage costs
        size_t skipped; // bytes passed over
    };
    auto flip = [&](std::vector<std::pair<size_t, int>> bits) {
        Bytes b = file;
        for (auto [at, bit] : bits)
            b[at] = char(b[at] ^ (1 << bit));
        return b;
    };
    const size_t early = 4 + 3 * record_size;
    // The inserted 0x08 looks like a valid key size, yet must yield no record. Losing 7 bytes
    // inside a record leaves 23 to pass over.
    const Case cases[] = {
        {"whole", file, 0, 0},
        {"key size 8 flipped to 0", flip({{middle, 3}}), 1, record_size},
        {"key size with its high bit set", flip({{middle, 7}}), 1, record_size},
        {"value size flipped", flip({{middle + 9, 0}}), 1, record_size},
        {"two records far apart", flip({{early, 7}, {middle, 3}}), 2, 2 * record_size},
        {"bytes inserted between records",
         file.substr(0, middle) + "\x55\x08\x01" + file.substr(middle), 0, 3},
        {"bytes lost inside a record", file.substr(0, middle + 5) + file.substr(middle + 12), 1,
         record_size - 7},
        {"cut by one byte", file.substr(0, file.size() - 1), 1, record_size - 1},
    };
    for (const Case &c : cases) {
        TreeLoad report;
        Pairs got = LoadPairs(c.content, &report, &shape);
        size_t kept = 0;
        for (const Record &r : records)
            if (got.count(r.key) && got.at(r.key) == r.value) kept++;
        EXPECT_EQ(kept, records.size() - c.lost) << c.what;
        // Equal counts mean that no loaded pair is absent from the original records.
        EXPECT_EQ(got.size(), kept) << c.what << ": nothing made up";
        EXPECT_EQ(report.records, kept) << c.what;
        EXPECT_EQ(report.skipped_bytes, c.skipped) << c.what;
        EXPECT_EQ(report.whole, c.skipped == 0) << c.what;
    }

    // Random bytes after the magic make no records of the shape; random bytes without it, none.
    for (int i = 0; i < 50; i++) {
        Bytes junk = RandomBytes(rng, 100 + rng() % 3000);
        TreeLoad report;
        EXPECT_TRUE(LoadPairs("ATRE" + junk, &report, &shape).empty());
        EXPECT_FALSE(report.whole);
        EXPECT_EQ(report.skipped_bytes, junk.size());
        // The report is reused, so a skipped count added to the earlier one would come out
        // doubled.
        EXPECT_TRUE(LoadPairs(junk, &report, &shape).empty());
        EXPECT_EQ(report.skipped_bytes, junk.size());
    }
}

// Written through a temporary file: a device is written in place (and stays a device), a
// failing one is reported, and a blocked temporary name leaves the old file as it was.
TEST(Tree, DatabaseFilesAreReplacedOnlyWhenWhollyWritten) {
    TreeNode *root = Add(nullptr, "key", "value");
    EXPECT_TRUE(WriteDatabaseFile(root, "/dev/null"));
    // Cleared so that an ENOSPC left by an earlier call cannot satisfy the check.
    errno = 0;
    EXPECT_FALSE(WriteDatabaseFile(root, "/dev/full"));
    EXPECT_EQ(errno, ENOSPC);
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    // Renaming a temporary file over the device would have left a regular file here.
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_NE(access("/dev/full.tmp", F_OK), 0);

    char dir[] = "/tmp/velk-tree-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string name = std::string(dir) + "/x.db", tmp = name + ".tmp";
    FILE *f = fopen(name.c_str(), "wb");
    fputs("old contents", f);
    fclose(f);
    // A directory under the temporary name cannot be opened for writing, whatever the user's
    // permissions.
    ASSERT_EQ(mkdir(tmp.c_str(), 0755), 0);
    EXPECT_FALSE(WriteDatabaseFile(root, name.c_str()));
    char buf[64] = "";
    f = fopen(name.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    buf[fread(buf, 1, sizeof buf - 1, f)] = '\0';
    fclose(f);
    EXPECT_STREQ(buf, "old contents");
    rmdir(tmp.c_str());
    ASSERT_EQ(chmod(name.c_str(), 0640), 0);
    EXPECT_TRUE(WriteDatabaseFile(root, name.c_str()));
    EXPECT_NE(access(tmp.c_str(), F_OK), 0);
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // the permissions stay

    // Through a symbolic link the linked file is replaced, and the link stays.
    std::string link = std::string(dir) + "/link.db";
    ASSERT_EQ(symlink(name.c_str(), link.c_str()), 0);
    TreeNode *other = Add(nullptr, "other", "value");
    EXPECT_TRUE(WriteDatabaseFile(other, link.c_str()));
    // lstat looks at the link itself; stat would follow it and report the regular file.
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    f = fopen(name.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    TreeNode *back = LoadTree(f);
    fclose(f);
    EXPECT_NE(FindNode(back, "other", 5), nullptr);
    FreeNode(back);
    FreeNode(other);
    // rmdir removes only an empty directory, so the link and the file go first.
    remove(link.c_str());
    remove(name.c_str());
    rmdir(dir);
    FreeNode(root);
}

} // namespace
