/*
 * Checks the terminal host. KeyDecoder turns raw terminal bytes, which may arrive split across
 * reads, into key events or host commands, and it counts what it throws away. renderFrame lays out
 * the status line, the composition and the candidate rows within a given width. Decoding tests
 * feed each chunk in turn and then flush, because a lone Escape or an unfinished sequence is held
 * until more bytes or a flush arrive. Screen tests compare rows with attributes stripped, and look
 * for attribute sequences only where underline, reverse or colour matters.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/terminal/key_decoder.h"
#include "hosts/terminal/screen.h"

namespace tavo::fe::terminal {
namespace {

struct DecodeCase {
    const char* name;
    std::vector<std::string> chunks;  // the bytes as successive reads deliver them
    // Each key as "code/modifiers/characters" or "cmd:<n>" for a host command.
    std::vector<std::string> keys;
    // The expected dropped() count: per the cases below, an unknown escape sequence counts once
    // and each invalid UTF-8 byte counts once.
    std::size_t dropped = 0;
};

std::string describe(const DecodedKey& k) {
    // A command is shown by its enum number; any other key by its key code, its modifier bits
    // shifted down by 16, and its characters.
    if (k.command != HostCommand::none) return "cmd:" + std::to_string(static_cast<int>(k.command));
    return std::to_string(k.event.keyCode) + "/" + std::to_string(k.event.modifiers >> 16) + "/" +
           k.event.characters;
}

TEST(KeyDecoder, BytesBecomeKeysAndUnknownSequencesAreSwallowed) {
    // Keys without a code of their own, such as letters, carry KeyCode::unmapped and are told
    // apart by their characters.
    const std::string u = std::to_string(KeyCode::unmapped);
    // The dropped counts use different units: three unknown sequences count three, while the
    // broken UTF-8 groups of three, two and three bytes count eight.
    const DecodeCase cases[] = {
        {"letters", {"ni"}, {u + "/0/n", u + "/0/i"}},
        {"capital with Shift", {"A"}, {u + "/2/A"}},
        {"digits by key code", {"13"}, {"18/0/1", "20/0/3"}},
        {"shifted digit", {"#"}, {"20/2/#"}},
        {"space, return, tab, backspace",
         {" \r\t\x7f"},
         {"49/0/ ", "36/0/\r", "48/0/\t", "51/0/\x7f"}},
        {"arrows", {"\x1b[A\x1b[B\x1b[C\x1bOD"}, {"126/0/", "125/0/", "124/0/", "123/0/"}},
        {"forward delete and shift tab", {"\x1b[3~\x1b[Z"}, {"117/0/\x7f", "48/2/\t"}},
        {"arrow with Control", {"\x1b[1;5C"}, {"124/4/"}},
        {"a sequence cut between reads", {"\x1b[", "1;2", "D"}, {"123/2/"}},
        {"unknown sequences are dropped whole",
         {"\x1b[99~x\x1b[<0;3;4Mz\x1b[?1;2cq"},
         {u + "/0/x", u + "/0/z", u + "/0/q"},
         3},
        {"Alt and a letter is a shortcut",
         {"\x1b"
          "b"},
         {u + "/8/b"}},
        {"two Escapes", {"\x1b\x1b[A"}, {"53/0/\x1b", "126/0/"}},
        {"control keys", {"\x04\x03\x0c"}, {"cmd:1", "cmd:1", "cmd:3"}},
        {"Ctrl-Space stands for Shift", {std::string(1, '\0')}, {"cmd:2"}},
        {"other control keys carry Control", {"\x01"}, {u + "/4/\x01"}},
        {"UTF-8 across reads", {"\xe4\xbd", "\xa0"}, {u + "/0/你"}},
        {"invalid UTF-8 is dropped",
         {"\xff\xc0\x80"
          "a\xe4\xbd"
          "b\xed\xa0\x80"},
         {u + "/0/a", u + "/0/b"},
         8},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        KeyDecoder decoder;
        std::vector<std::string> got;
        for (const std::string& chunk : c.chunks) {
            for (const DecodedKey& k : decoder.feed(chunk)) got.push_back(describe(k));
        }
        // flush returns whatever is still held, such as a lone Escape.
        for (const DecodedKey& k : decoder.flush()) got.push_back(describe(k));
        EXPECT_EQ(got, c.keys);
        EXPECT_EQ(decoder.dropped(), c.dropped);
    }
}

TEST(KeyDecoder, ALoneEscapeWaitsAndOverlongSequencesAreDropped) {
    KeyDecoder decoder;
    // A lone Escape might begin a sequence, so feed returns nothing and holds it until flush.
    EXPECT_TRUE(decoder.feed("\x1b").empty());
    EXPECT_TRUE(decoder.hasPending());
    auto keys = decoder.flush();
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].event.keyCode, KeyCode::escape);
    EXPECT_FALSE(decoder.hasPending());

    // A sequence longer than any kept is dropped whole, up to its final byte, however the reads
    // cut it; what follows it is keys again.
    std::string longSequence = "\x1b[";
    // 2500 repeats of "1;" make a sequence of over 5000 bytes.
    for (int i = 0; i < 2500; ++i) longSequence += "1;";
    const std::string bytes = longSequence + "1Xni";
    // Chunk sizes from one byte up to the whole input check that the drop does not depend on where
    // reads split the sequence.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{63}, std::size_t{4096}, bytes.size()}) {
        SCOPED_TRACE(chunk);
        KeyDecoder cut;
        std::vector<std::string> typed;
        for (std::size_t at = 0; at < bytes.size(); at += chunk) {
            for (const DecodedKey& k : cut.feed(bytes.substr(at, chunk))) {
                typed.push_back(k.event.characters);
            }
        }
        EXPECT_EQ(typed, (std::vector<std::string>{"n", "i"}));
        EXPECT_FALSE(cut.hasPending());
        // The whole sequence counts as one drop.
        EXPECT_EQ(cut.dropped(), 1u);
    }

    // One that never ends does not grow without bound; a byte no sequence holds ends it.
    std::string endless = "\x1b[" + std::string(10000, '1');
    // The same decoder is reused after its earlier flush.
    EXPECT_TRUE(decoder.feed(endless).empty());
    EXPECT_FALSE(decoder.hasPending());
    // The carriage return ends the unfinished sequence and is still decoded as enter.
    keys = decoder.feed("\r");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].edit, EditKey::enter);
}

Candidate candidate(std::string text, bool sentence = false, bool correction = false,
                    bool guess = false) {
    Candidate c;
    c.text = std::move(text);
    c.isSentence = sentence;
    c.isCorrection = correction;
    c.isGuess = guess;
    return c;
}

// stripAttributes removes the terminal attribute sequences, so rows compare as visible text.
std::vector<std::string> plain(const Frame& frame) {
    std::vector<std::string> rows;
    for (const std::string& row : frame.rows) rows.push_back(stripAttributes(row));
    return rows;
}

TEST(Screen, TheLineShowsTheModeTextAndUnderlinedComposition) {
    PanelState panel;
    panel.visible = true;
    panel.page = {candidate("你好"), candidate("你好世界", true), candidate("拟好", false, true),
                  candidate("你好吗", false, false, true)};
    panel.selectedIndex = 1;
    panel.hasNextPage = true;
    // The first field chooses the "[EN]" or "[中]" mark; the three strings are drawn in order, and
    // only the middle one is underlined.
    Frame frame = renderFrame({false, "我说", "ni'hao", "。"}, panel, 80);
    // Marks after a candidate: "*" for a sentence, "~" for a correction, "+" for a guess, and ">"
    // closes the row when there is a next page.
    EXPECT_EQ(plain(frame), (std::vector<std::string>{
                                "[中] 我说ni'hao。",
                                "1.你好 2.你好世界* 3.拟好~ 4.你好吗+ >",
                            }));
    EXPECT_NE(frame.rows[0].find("\x1b[4mni'hao\x1b[24m"), std::string::npos);
    // Wide characters count as two columns: "[中] " is 5, "我说" is 4 and "ni'hao" is 6, so the caret
    // lands right after the composition.
    EXPECT_EQ(frame.caretColumn, 5 + 4 + 6);
    // The selected item is reversed; a sentence keeps its colour.
    EXPECT_NE(frame.rows[1].find("\x1b[7m\x1b[32m你好世界*"), std::string::npos);
    // With the panel hidden, only the mode mark and a space are drawn.
    Frame english = renderFrame({true, "", "", ""}, PanelState{}, 80);
    EXPECT_EQ(plain(english), (std::vector<std::string>{"[EN] "}));
}

TEST(Screen, TheGridNumbersOnlyTheSelectedRow) {
    PanelState panel;
    panel.visible = true;
    panel.expanded = true;
    panel.columns = 3;
    for (const char* t : {"一", "二", "三", "四", "五"}) panel.page.push_back(candidate(t));
    panel.selectedIndex = 4;
    panel.hasPreviousPage = true;
    Frame frame = renderFrame({false, "", "yi", ""}, panel, 80);
    // Only the row holding the selection, index 4 in the second row of three, is numbered 1 and 2,
    // and the "<" for a previous page leads the first row.
    EXPECT_EQ(plain(frame), (std::vector<std::string>{
                                "[中] yi",
                                "<   一   二   三",
                                "  1.四 2.五",
                            }));
}

TEST(Screen, NarrowTerminalsKeepEveryRowInsideAndTheCaretInView) {
    PanelState panel;
    panel.visible = true;
    for (const char* t : {"你好世界", "你好", "拟好", "你", "尼"})
        panel.page.push_back(candidate(t));
    panel.selectedIndex = 3;
    panel.hasNextPage = true;
    const std::string longLine(200, 'x');
    // Widths down to 1 check that every row stays at least one column short of the width, with 1
    // column as the floor.
    for (int width : {1, 2, 3, 10, 11, 20}) {
        SCOPED_TRACE(width);
        Frame frame = renderFrame({false, longLine + "中文", "nihao", ""}, panel, width);
        for (const std::string& row : frame.rows) {
            EXPECT_LE(columnsOf(stripAttributes(row)), std::max(1, width - 1));
        }
        EXPECT_LE(frame.caretColumn, std::max(1, width - 1));
        if (width >= 10) {
            // The caret sits right after the composition's end, which is on screen.
            std::string line = stripAttributes(frame.rows[0]);
            EXPECT_NE(line.find("hao"), std::string::npos) << line;
            // selectedIndex 3 is labelled "4." because labels start at 1, and from width 10 up it
            // stays visible.
            EXPECT_NE(stripAttributes(frame.rows[1]).find("4.你"), std::string::npos);
        }
    }
}

}  // namespace
}  // namespace tavo::fe::terminal
