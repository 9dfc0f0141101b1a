// The tape information of an AVI file: LIST "INFO" written right after the header list in the
// room of the JUNK there and of spare super-index slots, the movie data where it was, a second
// write replacing the first, and files without room or not AVI left alone.
#include <gtest/gtest.h>

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

#include "media/media_fixtures.h"
#include "render/avi_tape.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Appends a value lowest byte first, the order RIFF sizes are stored in: 0x01020304 goes in as 04
// 03 02 01.
void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Reads what Put32 writes. There is no bounds check, so at + 4 must lie within the buffer.
uint32_t Get32(const Bytes& b, size_t at)
{
    // The top byte is widened to unsigned before its shift, since a byte of 0x80 or more moved up
    // by 24 would run into the sign bit of an int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

Bytes Chunk(const char* id, const Bytes& data)
{
    Bytes out(id, id + 4);
    // The size field counts the data without the pad byte below: 3 bytes of data give a size of 3
    // and a chunk of 12 bytes.
    Put32(out, static_cast<uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() & 1)
        out.push_back(0);
    return out;
}

// The four-letter type is part of the data, so the list's size is the content plus 4.
Bytes List(const char* type, const Bytes& content, const char* id = "LIST")
{
    Bytes data(type, type + 4);
    data.insert(data.end(), content.begin(), content.end());
    return Chunk(id, data);
}

Bytes Concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A super index of 4-word entries with slots of which inUse are used.
Bytes Indx(uint32_t slots, uint32_t inUse)
{
    // The head takes 24 bytes: 4 here, the count in use, the chunk id, then zeros. With 2 slots
    // the chunk's data is 24 + 2 * 16 = 56 bytes.
    Bytes d = {4, 0, 0, 0};
    Put32(d, inUse);
    d.insert(d.end(), {'0', '0', 'd', 'c'});
    d.resize(24, 0);
    // Used entries hold 0x40 to 0x4F and spare ones zeros, so a test can tell from one byte
    // whether a used entry survived.
    for (uint32_t i = 0; i < slots * 16; ++i)
        d.push_back(static_cast<uint8_t>(i < inUse * 16 ? 0x40 + i % 16 : 0));
    return Chunk("indx", d);
}

// Only the super index varies in size here; the other chunks are filled with 1, 2 and 3.
Bytes Hdrl(uint32_t slots, uint32_t inUse)
{
    const Bytes strl = List("strl", Concat({Chunk("strh", Bytes(56, 1)), Chunk("strf", Bytes(40, 2)), Indx(slots, inUse)}));
    return List("hdrl", Concat({Chunk("avih", Bytes(56, 3)), strl}));
}

Bytes Movi()
{
    Bytes frame(1000);
    // Neighbouring bytes differ by 7, so movie data shifted by a byte or two would not compare
    // equal.
    for (size_t i = 0; i < frame.size(); ++i)
        frame[i] = static_cast<uint8_t>(i * 7);
    return List("movi", Chunk("00dc", frame));
}

// junk is the size of the whole JUNK chunk with its 8-byte head, and 0 leaves the chunk out. Other
// values must be at least 8, or junk - 8 wraps around.
Bytes Avi(uint32_t slots, uint32_t inUse, uint32_t junk)
{
    Bytes body = Concat({Hdrl(slots, inUse), junk ? Chunk("JUNK", Bytes(junk - 8, 0x55)) : Bytes(), Movi()});
    Bytes file = {'R', 'I', 'F', 'F'};
    // The RIFF size covers the form type as well, hence the 4 on top of the body.
    Put32(file, static_cast<uint32_t>(body.size() + 4));
    file.insert(file.end(), {'A', 'V', 'I', ' '});
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

// A position of 0 means that no list was found, which is unambiguous because offset 0 holds the
// RIFF head.
struct tINFO {
    size_t at = 0;           // the INFO list's position
    size_t end = 0;          // past its last byte
    std::vector<std::pair<std::string, std::string>> entries;
};

// The INFO list right after the header list.
tINFO ReadInfo(const Bytes& file)
{
    tINFO info;
    // The header list is expected straight after the 12 bytes of RIFF, size and form type; its own
    // size leads to whatever follows it.
    const size_t hdrl = 12;
    const size_t after = hdrl + 8 + Get32(file, hdrl + 4);
    if (memcmp(&file[after], "LIST", 4) != 0 || memcmp(&file[after + 8], "INFO", 4) != 0)
        return info;
    info.at = after;
    info.end = after + 8 + Get32(file, after + 4);
    for (size_t at = after + 12; at + 8 <= info.end;) {
        const uint32_t size = Get32(file, at + 4);
        // The text is taken up to its terminating zero, so the stored size, which counts that
        // zero, does not show in the string.
        info.entries.push_back({std::string(&file[at], &file[at] + 4),
                                std::string(reinterpret_cast<const char*>(&file[at + 8]))});
        at += 8 + size + (size & 1);
    }
    return info;
}

// Searches byte by byte instead of walking chunks, so it also finds list types and ids nested at
// any depth, and returns the first hit.
size_t Find(const Bytes& b, const char* id)
{
    for (size_t i = 0; i + 4 <= b.size(); ++i)
        if (memcmp(&b[i], id, 4) == 0)
            return i;
    return std::string::npos;
}

} // namespace

TEST(AviTape, TheInfoListTakesTheJunksRoomAndTheMovieDataStays)
{
    fixtures::TempDir dir;
    const std::wstring path = dir.Path(L"dv.avi");
    // Both index slots are in use, so the 2048-byte JUNK is the room there is.
    const Bytes before = Avi(2, 2, 2048);
    fixtures::WriteBytes(path, before);
    ASSERT_EQ(NK_S_OK, AviTape_WriteInfo(path.c_str(), L"Tape 7", L"360000000", L"410000000"));
    Bytes after = fixtures::ReadBytes(path);
    ASSERT_EQ(before.size(), after.size()) << "written in place";
    // The search hits the list's type, which lies 8 bytes into the list; stepping back gives the
    // start of its LIST head.
    const size_t movi = Find(before, "movi") - 8;
    EXPECT_TRUE(std::equal(before.begin() + static_cast<ptrdiff_t>(movi), before.end(),
                           after.begin() + static_cast<ptrdiff_t>(movi)))
        << "the movie data where it was";
    tINFO info = ReadInfo(after);
    ASSERT_NE(0u, info.at) << "LIST INFO right after LIST hdrl";
    const std::vector<std::pair<std::string, std::string>> want = {
        {"TAPE", "Tape 7"}, {"TCOD", "360000000"}, {"TCDO", "410000000"}, {"VMAJ", "3"}, {"VMIN", "0"}};
    EXPECT_EQ(want, info.entries);
    EXPECT_EQ(0, memcmp(&after[info.end], "JUNK", 4)) << "the rest of the room";
    // The JUNK must end exactly where the movie list begins, otherwise a reader walking the chunks
    // would land in the wrong place.
    EXPECT_EQ(movi, info.end + 8 + Get32(after, info.end + 4));

    // Again: the first list counts as room and is replaced.
    ASSERT_EQ(NK_S_OK, AviTape_WriteInfoForRange(path.c_str(), L"B", 1000, 20, 300));
    after = fixtures::ReadBytes(path);
    info = ReadInfo(after);
    ASSERT_EQ(5u, info.entries.size());
    EXPECT_EQ("B", info.entries[0].second);
    EXPECT_EQ("1020", info.entries[1].second);
    EXPECT_EQ("1320", info.entries[2].second);
    EXPECT_EQ(std::string::npos, Find(Bytes(after.begin() + static_cast<ptrdiff_t>(info.end), after.end()), "INFO"))
        << "one INFO list";
    EXPECT_EQ(before.size(), after.size());
}

TEST(AviTape, ASuperIndexKeepsItsUsedAndSpareSlots)
{
    // With 2 entries used and 4 spares asked for, 8 and 12 slots shrink to 6, while 7 and 6 stay
    // as they are.
    struct {
        uint32_t slots, kept;
    } cases[] = {{8, 6}, {12, 6}, {7, 7}, {6, 6}};
    for (const auto& c : cases) {
        Bytes region = Concat({Hdrl(c.slots, 2), Chunk("JUNK", Bytes(24, 0))});
        const size_t size = region.size();
        uint32_t junk = 0;
        ASSERT_EQ(NK_S_OK, AviTape_CompactHdrl(static_cast<uint32_t>(size), region.data(), 4, &junk)) << c.slots;
        const size_t indx = Find(region, "indx");
        ASSERT_NE(std::string::npos, indx);
        EXPECT_EQ(24 + c.kept * 16, Get32(region, indx + 4)) << c.slots;
        EXPECT_EQ(0x40, region[indx + 8 + 24]) << "the used entries stay";
        const size_t junkAt = 8 + Get32(region, 4);
        EXPECT_EQ(0, memcmp(&region[junkAt], "JUNK", 4));
        EXPECT_EQ(junk, Get32(region, junkAt + 4));
        // With 8 slots, two are freed: the JUNK grows from 24 to 24 + 2 * 16 = 56 bytes and the
        // total is unchanged.
        EXPECT_EQ(size, junkAt + 8 + junk) << "the whole region, the freed slots in the JUNK";
    }
}

TEST(AviTape, TextsArePaddedToEvenSizes)
{
    // Sizes count the terminating zero. The first entry's text starts at 12 + 8 = 20; "abcd" takes
    // 5 bytes and a pad, so the next entry starts at 26.
    struct {
        const wchar_t* tape;
        uint32_t size;
        size_t next;   // where the second entry starts
    } cases[] = {{L"abc", 4, 12 + 8 + 4}, {L"abcd", 5, 12 + 8 + 6}, {L"", 1, 12 + 8 + 2}};
    for (const auto& c : cases) {
        // The fill is not zero, so the pad byte checked below must really have been written.
        Bytes region(64, 0xEE);
        const tAVITAPEENTRY entries[] = {{0x45504154 /* TAPE */, c.tape}, {0x444F4354 /* TCOD */, L"1"}};
        ASSERT_EQ(NK_S_OK, AviTape_BuildInfoList(64, region.data(), entries, 2));
        EXPECT_EQ(c.size, Get32(region, 16));
        EXPECT_EQ(0, memcmp(&region[c.next], "TCOD", 4));
        if (c.size & 1) {
            EXPECT_EQ(0, region[12 + 8 + c.size]) << "the pad byte";
        }
    }
    // An entry that does not fit is left out; a region of less than 12 bytes holds no list.
    Bytes tiny(24, 0);
    const tAVITAPEENTRY long1[] = {{0x45504154, L"a name far too long for the room"}};
    ASSERT_EQ(NK_S_OK, AviTape_BuildInfoList(24, tiny.data(), long1, 1));
    EXPECT_EQ(0, memcmp(&tiny[12], "JUNK", 4));
    EXPECT_EQ(static_cast<NKRESULT>(0x8000FFFF), AviTape_BuildInfoList(11, tiny.data(), long1, 1));
}

TEST(AviTape, FilesWithoutRoomOrNotAviAreLeftAlone)
{
    fixtures::TempDir dir;
    const std::wstring full = dir.Path(L"full.avi");
    // Neither a JUNK chunk nor a spare index slot: there is nothing to take room from.
    const Bytes packed = Avi(2, 2, 0);
    fixtures::WriteBytes(full, packed);
    EXPECT_EQ(1, AviTape_WriteInfo(full.c_str(), L"T", L"0", L"1")) << "no room: nothing written";
    EXPECT_EQ(packed, fixtures::ReadBytes(full));
    const std::wstring text = dir.Path(L"notes.avi");
    const Bytes words = {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!', '!', '!'};
    fixtures::WriteBytes(text, words);
    EXPECT_TRUE(NK_FAILED(AviTape_WriteInfo(text.c_str(), L"T", L"0", L"1")));
    EXPECT_EQ(words, fixtures::ReadBytes(text));
    EXPECT_EQ(static_cast<NKRESULT>(0x8004E007), AviTape_WriteInfo(dir.Path(L"none.avi").c_str(), L"T", L"0", L"1"));
}
