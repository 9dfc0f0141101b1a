// The command icons, drawn once from a small table of shapes into one 32-bit strip per list: the
// normal glyphs, a lighter hot set and a grey disabled set. Transparent where nothing is drawn.
#include "framework/command_icons.h"

#include <string.h>

#include <initializer_list>
#include <vector>

// Builds three parallel image lists (normal, hot, disabled) the first time they are asked for and
// shares them through this one structure. CommandIcons_Get paints the glyph table onto a magenta
// canvas, turns magenta into transparency, derives the three looks and makes a list of each.
// Images added later go to the end of all three lists, so one index means the same picture in
// each. CommandIcons_Free drops everything, and the next request builds it again. The state is
// static and has no lock.
tCOMMANDICONS g_CommandIcons;

namespace {

// Glyph coordinates are plain pixels in a cell of this size; changing it does not scale the
// shapes.
constexpr int kSize = 16;

// Inks of the shapes.
enum : uint8_t { DARK, WHITE, PAGE, BLUE, RED, GREEN, YELLOW, GREY, NAVY, ORANGE, SKY, PURPLE };
// Indexed by the ink enum, so both must keep the same order. No ink may be RGB(255, 0, 255): that
// is the canvas's key colour and would turn transparent.
constexpr COLORREF kInks[] = {
    RGB(40, 40, 40),   RGB(255, 255, 255), RGB(250, 250, 244), RGB(40, 96, 204),
    RGB(206, 40, 40),  RGB(30, 150, 64),   RGB(236, 192, 64),  RGB(128, 128, 128),
    RGB(24, 52, 120),  RGB(232, 132, 32),  RGB(150, 190, 240), RGB(130, 64, 170),
};

// Shapes: r fill rect [x0,y0)-(x1,y1); f frame rect; l line, L two-pixel line (end points included);
// e filled ellipse; o ellipse outline, O two-pixel outline; t filled triangle (three points);
// c a character (x0) centred in the cell, bold.
struct tSHAPE {
    char    op;
    uint8_t ink;
    // Pixels relative to the cell. Right and bottom edges of rectangles and ellipses are
    // exclusive, so 16 reaches the cell's last pixel. Values a shape does not give are zero.
    int8_t  v[6];
};

struct tGLYPH {
    // Position of the picture in the lists. Numbers without an entry keep an empty, transparent
    // cell, so later positions do not move.
    int index;
    // Painted in order, later shapes over earlier ones, so a frame must follow the fill it
    // outlines. The arrays behind the lists live as long as the table because its own braces
    // initialise them; assigning a braced list to a tGLYPH later would leave it dangling.
    std::initializer_list<tSHAPE> shapes;
};

// The glyphs of the toolbar images the menus show: files, editing, tools, transport, tracks, views.
const tGLYPH kGlyphs[] = {
    {0, {{'r', PAGE, {3, 1, 13, 15}}, {'f', DARK, {3, 1, 13, 15}}, {'t', GREY, {9, 1, 12, 4, 9, 4}}}},
    {1, {{'r', YELLOW, {1, 5, 15, 14}}, {'r', YELLOW, {1, 3, 7, 5}}, {'f', DARK, {1, 5, 15, 14}},
         {'l', DARK, {1, 3, 6, 3}}, {'l', DARK, {1, 3, 1, 5}}, {'l', DARK, {6, 3, 7, 5}}}},
    {2, {{'r', BLUE, {2, 2, 14, 14}}, {'f', NAVY, {2, 2, 14, 14}}, {'r', WHITE, {4, 2, 12, 7}},
         {'r', GREY, {5, 10, 11, 14}}}},
    {3, {{'r', BLUE, {1, 4, 11, 14}}, {'f', NAVY, {1, 4, 11, 14}}, {'r', WHITE, {3, 4, 9, 8}},
         {'L', RED, {9, 10, 14, 2}}}},
    {7, {{'r', PAGE, {3, 1, 13, 15}}, {'f', DARK, {3, 1, 13, 15}}, {'l', GREY, {5, 4, 10, 4}},
         {'l', GREY, {5, 7, 10, 7}}, {'l', GREY, {5, 10, 10, 10}}}},
    {11, {{'t', BLUE, {1, 6, 6, 1, 6, 11}}, {'r', BLUE, {6, 5, 12, 7}}, {'r', BLUE, {11, 5, 13, 13}}}},
    {12, {{'t', BLUE, {14, 6, 9, 1, 9, 11}}, {'r', BLUE, {4, 5, 9, 7}}, {'r', BLUE, {3, 5, 5, 13}}}},
    {13, {{'f', DARK, {1, 2, 15, 14}}, {'r', BLUE, {1, 2, 15, 5}}, {'r', GREY, {2, 10, 14, 13}}}},
    {14, {{'O', DARK, {1, 9, 7, 15}}, {'O', DARK, {9, 9, 15, 15}}, {'L', GREY, {5, 10, 11, 1}},
          {'L', GREY, {10, 10, 4, 1}}}},
    {15, {{'r', PAGE, {1, 1, 9, 11}}, {'f', DARK, {1, 1, 9, 11}}, {'r', PAGE, {6, 5, 14, 15}},
          {'f', DARK, {6, 5, 14, 15}}}},
    {16, {{'r', ORANGE, {2, 2, 12, 15}}, {'f', DARK, {2, 2, 12, 15}}, {'r', GREY, {5, 1, 9, 4}},
          {'r', PAGE, {7, 6, 15, 15}}, {'f', DARK, {7, 6, 15, 15}}}},
    {17, {{'L', RED, {3, 3, 12, 12}}, {'L', RED, {12, 3, 3, 12}}}},
    {18, {{'r', DARK, {1, 3, 15, 13}}, {'r', SKY, {3, 5, 8, 11}}, {'r', SKY, {9, 5, 13, 11}}}},
    {19, {{'r', DARK, {4, 1, 6, 12}}, {'r', DARK, {4, 10, 15, 12}}, {'r', DARK, {1, 4, 12, 6}},
          {'r', DARK, {10, 4, 12, 15}}}},
    {20, {{'O', GREY, {4, 1, 12, 11}}, {'r', YELLOW, {3, 7, 13, 15}}, {'f', DARK, {3, 7, 13, 15}}}},
    {21, {{'r', SKY, {1, 3, 15, 13}}, {'f', NAVY, {1, 3, 15, 13}}, {'r', BLUE, {3, 6, 4, 10}},
          {'r', BLUE, {5, 4, 6, 12}}, {'r', BLUE, {7, 7, 8, 9}}, {'r', BLUE, {9, 5, 10, 11}},
          {'r', BLUE, {11, 6, 12, 10}}}},
    {22, {{'r', DARK, {1, 3, 15, 13}}, {'r', SKY, {3, 5, 13, 11}}, {'r', WHITE, {2, 4, 3, 5}},
          {'r', WHITE, {2, 11, 3, 12}}, {'r', WHITE, {13, 4, 14, 5}}, {'r', WHITE, {13, 11, 14, 12}}}},
    {24, {{'L', BLUE, {1, 11, 6, 4}}, {'L', BLUE, {6, 4, 14, 8}}, {'r', YELLOW, {8, 10, 14, 15}},
          {'f', DARK, {8, 10, 14, 15}}, {'o', GREY, {9, 7, 13, 12}}}},
    {26, {{'r', DARK, {1, 5, 11, 13}}, {'t', DARK, {10, 9, 15, 5, 15, 13}}, {'e', RED, {3, 7, 7, 11}}}},
    {27, {{'r', BLUE, {2, 6, 3, 10}}, {'r', BLUE, {4, 4, 5, 12}}, {'r', BLUE, {6, 7, 7, 9}},
          {'r', BLUE, {8, 5, 9, 11}}, {'L', RED, {9, 13, 14, 3}}}},
    {28, {{'L', BLUE, {1, 13, 14, 2}}, {'L', RED, {1, 2, 14, 13}}}},
    {29, {{'r', RED, {2, 2, 6, 12}}, {'r', RED, {10, 2, 14, 12}}, {'r', RED, {2, 10, 14, 14}},
          {'r', GREY, {2, 2, 6, 5}}, {'r', GREY, {10, 2, 14, 5}}}},
    {31, {{'r', DARK, {3, 1, 5, 15}}, {'t', ORANGE, {5, 1, 13, 4, 5, 7}}}},
    {32, {{'t', DARK, {3, 1, 3, 13, 11, 9}}, {'L', DARK, {6, 9, 9, 14}}}},
    {33, {{'L', BLUE, {1, 12, 6, 5}}, {'L', BLUE, {6, 5, 14, 10}}, {'r', DARK, {5, 4, 8, 7}},
          {'r', DARK, {13, 9, 16, 12}}}},
    {34, {{'r', SKY, {2, 3, 14, 13}}, {'f', NAVY, {2, 3, 14, 13}}, {'r', DARK, {7, 1, 9, 15}}}},
    {35, {{'e', SKY, {2, 2, 10, 10}}, {'O', DARK, {1, 1, 11, 11}}, {'L', DARK, {10, 10, 14, 14}}}},
    {37, {{'L', BLUE, {1, 12, 5, 5}}, {'L', BLUE, {5, 5, 10, 10}}, {'L', BLUE, {10, 10, 14, 3}},
          {'r', DARK, {4, 4, 7, 7}}, {'r', DARK, {9, 9, 12, 12}}}},
    {38, {{'O', GREEN, {2, 3, 14, 13}}, {'t', GREEN, {10, 0, 14, 3, 10, 6}}, {'t', GREEN, {6, 10, 2, 13, 6, 16}}}},
    {39, {{'f', GREEN, {2, 3, 14, 13}}, {'c', GREEN, {'F'}}, {'L', RED, {2, 13, 14, 3}}}},
    {40, {{'e', RED, {3, 3, 13, 13}}}},
    {41, {{'l', GREY, {4, 1, 4, 14}}, {'l', GREY, {8, 1, 8, 14}}, {'l', GREY, {12, 1, 12, 14}},
          {'l', GREY, {1, 4, 14, 4}}, {'l', GREY, {1, 8, 14, 8}}, {'l', GREY, {1, 12, 14, 12}},
          {'r', RED, {7, 7, 10, 10}}}},
    {42, {{'r', GREEN, {3, 3, 5, 13}}, {'t', GREEN, {6, 3, 6, 13, 13, 8}}}},
    {43, {{'t', GREEN, {4, 2, 4, 14, 12, 8}}}},
    {44, {{'r', BLUE, {4, 3, 7, 13}}, {'r', BLUE, {9, 3, 12, 13}}}},
    {45, {{'r', BLUE, {4, 4, 12, 12}}}},
    {46, {{'r', BLUE, {3, 3, 5, 13}}, {'t', BLUE, {13, 3, 13, 13, 6, 8}}}},
    {47, {{'t', BLUE, {8, 3, 8, 13, 2, 8}}, {'t', BLUE, {14, 3, 14, 13, 8, 8}}}},
    {48, {{'t', BLUE, {2, 3, 2, 13, 8, 8}}, {'t', BLUE, {8, 3, 8, 13, 14, 8}}}},
    {49, {{'t', BLUE, {3, 3, 3, 13, 10, 8}}, {'r', BLUE, {11, 3, 13, 13}}}},
    {50, {{'r', ORANGE, {7, 1, 9, 15}}, {'t', ORANGE, {9, 1, 14, 3, 9, 6}}, {'r', RED, {2, 12, 14, 14}}}},
    {51, {{'L', BLUE, {1, 12, 5, 4}}, {'L', BLUE, {5, 4, 10, 4}}, {'L', BLUE, {10, 4, 14, 12}}}},
    {52, {{'L', RED, {1, 8, 5, 3}}, {'L', RED, {5, 3, 10, 13}}, {'L', RED, {10, 13, 14, 8}}}},
    {54, {{'t', SKY, {1, 13, 14, 13, 14, 3}}, {'L', BLUE, {1, 13, 14, 3}}}},
    {56, {{'e', SKY, {2, 2, 14, 14}}, {'o', BLUE, {2, 2, 14, 14}}, {'o', BLUE, {5, 2, 11, 14}},
          {'l', BLUE, {8, 2, 8, 13}}, {'l', BLUE, {2, 8, 13, 8}}}},
    {64, {{'c', DARK, {'M'}}}},
    {65, {{'r', ORANGE, {1, 1, 15, 15}}, {'c', DARK, {'M'}}}},
    {66, {{'c', DARK, {'S'}}}},
    {67, {{'r', YELLOW, {1, 1, 15, 15}}, {'c', DARK, {'S'}}}},
    // The Media Pool's: effects on the media (lit when it has some), views, unused media, search.
    {68, {{'r', SKY, {1, 4, 12, 14}}, {'f', NAVY, {1, 4, 12, 14}}, {'t', GREEN, {2, 13, 6, 8, 10, 13}},
          {'L', PURPLE, {5, 11, 13, 3}}, {'r', YELLOW, {12, 1, 15, 4}}}},
    {69, {{'r', SKY, {1, 4, 12, 14}}, {'f', NAVY, {1, 4, 12, 14}}, {'t', GREEN, {2, 13, 6, 8, 10, 13}},
          {'L', PURPLE, {5, 11, 13, 3}}, {'r', YELLOW, {12, 1, 15, 4}}, {'e', ORANGE, {9, 9, 16, 16}}}},
    {80, {{'e', WHITE, {1, 1, 15, 15}}, {'o', DARK, {1, 1, 15, 15}}, {'l', DARK, {8, 4, 8, 8}},
          {'l', DARK, {8, 8, 11, 8}}, {'t', GREEN, {10, 10, 15, 13, 10, 16}}}},
    {81, {{'e', WHITE, {1, 1, 15, 15}}, {'o', DARK, {1, 1, 15, 15}}, {'l', DARK, {8, 4, 8, 8}},
          {'l', DARK, {8, 8, 11, 8}}, {'e', BLUE, {10, 10, 15, 15}}}},
    {82, {{'e', WHITE, {1, 1, 15, 15}}, {'o', DARK, {1, 1, 15, 15}}, {'l', DARK, {8, 4, 8, 8}},
          {'l', DARK, {8, 8, 11, 8}}, {'t', ORANGE, {15, 10, 10, 13, 15, 16}}}},
    {83, {{'r', DARK, {1, 6, 4, 10}}, {'t', DARK, {4, 6, 8, 2, 8, 14}}, {'t', DARK, {4, 10, 8, 2, 8, 14}},
          {'L', RED, {10, 5, 14, 11}}, {'L', RED, {14, 5, 10, 11}}}},
    {84, {{'r', DARK, {1, 3, 11, 13}}, {'r', SKY, {3, 5, 9, 11}}, {'L', RED, {10, 5, 14, 11}},
          {'L', RED, {14, 5, 10, 11}}}},
    {86, {{'e', BLUE, {1, 1, 15, 15}}, {'c', WHITE, {'?'}}}},
    {87, {{'r', BLUE, {2, 3, 4, 13}}, {'t', ORANGE, {9, 3, 13, 8, 9, 13}}, {'t', ORANGE, {9, 3, 5, 8, 9, 13}}}},
    {88, {{'t', BLUE, {6, 3, 6, 13, 1, 8}}, {'t', ORANGE, {11, 3, 15, 8, 11, 13}}, {'t', ORANGE, {11, 3, 7, 8, 11, 13}}}},
    {89, {{'t', BLUE, {10, 3, 10, 13, 15, 8}}, {'t', ORANGE, {5, 3, 9, 8, 5, 13}}, {'t', ORANGE, {5, 3, 1, 8, 5, 13}}}},
    {90, {{'r', BLUE, {12, 3, 14, 13}}, {'t', ORANGE, {7, 3, 11, 8, 7, 13}}, {'t', ORANGE, {7, 3, 3, 8, 7, 13}}}},
    {91, {{'t', ORANGE, {7, 3, 11, 8, 7, 13}}, {'t', ORANGE, {7, 3, 3, 8, 7, 13}}, {'r', GREEN, {11, 1, 13, 7}},
          {'r', GREEN, {9, 3, 15, 5}}}},
    {92, {{'t', ORANGE, {7, 3, 11, 8, 7, 13}}, {'t', ORANGE, {7, 3, 3, 8, 7, 13}}, {'L', RED, {10, 1, 14, 5}},
          {'L', RED, {14, 1, 10, 5}}}},
    {93, {{'r', BLUE, {1, 5, 8, 11}}, {'f', NAVY, {1, 5, 8, 11}}, {'r', RED, {9, 1, 11, 15}}}},
    {94, {{'r', RED, {5, 1, 7, 15}}, {'r', BLUE, {8, 5, 15, 11}}, {'f', NAVY, {8, 5, 15, 11}}}},
    {96, {{'t', ORANGE, {8, 1, 13, 15, 3, 15}}, {'L', DARK, {8, 12, 12, 3}}}},
    {97, {{'r', DARK, {1, 2, 10, 4}}, {'r', DARK, {1, 7, 8, 9}}, {'r', DARK, {1, 12, 5, 14}},
          {'r', BLUE, {12, 1, 14, 10}}, {'t', BLUE, {10, 10, 16, 10, 13, 15}}}},
    {98, {{'O', BLUE, {1, 5, 9, 11}}, {'O', BLUE, {7, 5, 15, 11}}, {'r', ORANGE, {1, 13, 15, 15}}}},
    {99, {{'r', RED, {7, 1, 9, 15}}, {'t', BLUE, {1, 8, 5, 5, 5, 11}}, {'t', BLUE, {15, 8, 11, 5, 11, 11}}}},
    {101, {{'r', BLUE, {1, 2, 5, 5}}, {'l', DARK, {7, 3, 14, 3}}, {'r', BLUE, {1, 7, 5, 10}},
           {'l', DARK, {7, 8, 14, 8}}, {'r', BLUE, {1, 12, 5, 15}}, {'l', DARK, {7, 13, 14, 13}}}},
    {102, {{'r', PAGE, {1, 1, 9, 11}}, {'f', DARK, {1, 1, 9, 11}}, {'r', PAGE, {4, 3, 12, 13}},
           {'f', DARK, {4, 3, 12, 13}}, {'L', RED, {9, 9, 14, 14}}, {'L', RED, {14, 9, 9, 14}}}},
    {104, {{'r', YELLOW, {1, 4, 12, 13}}, {'f', DARK, {1, 4, 12, 13}}, {'e', SKY, {7, 6, 13, 12}},
           {'o', DARK, {7, 6, 13, 12}}, {'L', DARK, {12, 11, 14, 14}}}},
    {105, {{'r', DARK, {3, 2, 13, 4}}, {'r', DARK, {7, 2, 9, 14}}, {'r', DARK, {5, 13, 11, 14}}}},
    {108, {{'r', BLUE, {1, 4, 11, 12}}, {'f', NAVY, {1, 4, 11, 12}}, {'L', RED, {9, 8, 14, 13}},
           {'L', RED, {14, 8, 9, 13}}}},
    // Preview of the media: start, stop and automatic.
    {109, {{'r', DARK, {1, 6, 4, 10}}, {'t', DARK, {4, 6, 8, 2, 8, 14}}, {'t', DARK, {4, 10, 8, 2, 8, 14}},
           {'t', GREEN, {10, 4, 10, 12, 15, 8}}}},
    {110, {{'r', DARK, {1, 6, 4, 10}}, {'t', DARK, {4, 6, 8, 2, 8, 14}}, {'t', DARK, {4, 10, 8, 2, 8, 14}},
           {'r', BLUE, {10, 5, 15, 11}}}},
    {111, {{'r', DARK, {1, 6, 4, 10}}, {'t', DARK, {4, 6, 8, 2, 8, 14}}, {'t', DARK, {4, 10, 8, 2, 8, 14}},
           {'L', GREEN, {10, 14, 12, 3}}, {'L', GREEN, {12, 3, 14, 14}}, {'l', GREEN, {11, 10, 13, 10}}}},
    {113, {{'f', BLUE, {1, 4, 7, 12}}, {'f', BLUE, {9, 4, 15, 12}}, {'L', RED, {6, 2, 10, 14}}}},
    {114, {{'r', GREY, {7, 1, 9, 15}}, {'r', BLUE, {4, 6, 12, 9}}, {'f', NAVY, {4, 6, 12, 9}}}},
    {117, {{'f', DARK, {2, 8, 14, 15}}, {'r', GREEN, {7, 1, 9, 8}}, {'t', GREEN, {4, 7, 12, 7, 8, 11}}}},
    {118, {{'r', SKY, {1, 3, 15, 13}}, {'f', DARK, {1, 3, 15, 13}}, {'t', GREEN, {2, 12, 7, 6, 11, 12}},
           {'e', YELLOW, {10, 5, 13, 8}}}},
    {119, {{'e', GREY, {1, 1, 15, 15}}, {'e', WHITE, {6, 6, 10, 10}}, {'o', DARK, {1, 1, 15, 15}}}},
    {122, {{'r', BLUE, {1, 4, 10, 12}}, {'t', GREEN, {10, 3, 15, 8, 10, 13}}}},
    {126, {{'e', GREY, {1, 1, 15, 15}}, {'e', WHITE, {6, 6, 10, 10}}, {'o', RED, {1, 1, 15, 15}},
           {'t', RED, {11, 15, 13, 9, 15, 15}}}},
    {133, {{'r', DARK, {2, 3, 14, 13}}, {'l', WHITE, {5, 4, 5, 11}}, {'l', WHITE, {8, 4, 8, 11}},
           {'l', WHITE, {11, 4, 11, 11}}}},
    {134, {{'t', BLUE, {2, 4, 2, 12, 7, 8}}, {'t', BLUE, {8, 4, 8, 12, 13, 8}}, {'r', GREY, {1, 13, 15, 15}}}},
};

// Set once a build has been tried, whether or not it succeeded; CommandIcons_Free clears it.
bool s_Made;
// Marks positions drawn from the glyph table. Images appended at run time lie past its end and are
// not recorded.
uint8_t s_HasPicture[kCommandIconCount];

// Only the horizontal coordinates are shifted by x, the left edge of the cell, as the strip is a
// single row of cells. Nothing clips a shape to its cell, so coordinates beyond 0..16 would paint
// over a neighbour.
void DrawShape(HDC dc, const tSHAPE& s, int x, HFONT bold)
{
    const COLORREF ink = kInks[s.ink];
    auto pt = [&](int i) { return POINT{x + s.v[i], s.v[i + 1]}; };
    switch (s.op) {
    case 'r':
    case 'f': {
        // FillRect and FrameRect leave out the right and bottom edges: {2, 2, 14, 14} in cell 2 (x
        // = 32) covers columns 34 to 45 and rows 2 to 13.
        RECT r = {x + s.v[0], s.v[1], x + s.v[2], s.v[3]};
        HBRUSH brush = CreateSolidBrush(ink);
        if (s.op == 'r')
            FillRect(dc, &r, brush);
        else
            FrameRect(dc, &r, brush);
        DeleteObject(brush);
        break;
    }
    case 'l':
    case 'L':
    case 'o':
    case 'O':
    case 'e':
    case 't': {
        const bool thick = s.op == 'L' || s.op == 'O';
        HPEN pen = CreatePen(PS_SOLID, thick ? 2 : 1, ink);
        // Filled ellipses and triangles use the ink for both brush and pen. Lines and outlines get
        // the stock null brush, which keeps the inside of an outline as it was and needs no
        // deleting.
        HBRUSH brush = (s.op == 'e' || s.op == 't') ? CreateSolidBrush(ink) : nullptr;
        HGDIOBJ oldPen = SelectObject(dc, pen);
        HGDIOBJ oldBrush = SelectObject(dc, brush ? static_cast<HGDIOBJ>(brush) : GetStockObject(NULL_BRUSH));
        if (s.op == 'l' || s.op == 'L') {
            MoveToEx(dc, x + s.v[0], s.v[1], nullptr);
            LineTo(dc, x + s.v[2], s.v[3]);
            // LineTo stops short of its end point, so a thin line needs its last pixel set
            // separately; the two-pixel pen has round ends that cover it.
            if (!thick)
                SetPixel(dc, x + s.v[2], s.v[3], ink);
        } else if (s.op == 't') {
            // The six values are three x, y pairs; pt takes the index of a pair's x, hence 0, 2
            // and 4.
            const POINT p[3] = {pt(0), pt(2), pt(4)};
            Polygon(dc, p, 3);
        } else {
            Ellipse(dc, x + s.v[0], s.v[1], x + s.v[2], s.v[3]);
        }
        // The old objects go back first, because a pen or brush must not be deleted while it is
        // selected into a DC.
        SelectObject(dc, oldPen);
        SelectObject(dc, oldBrush);
        DeleteObject(pen);
        if (brush)
            DeleteObject(brush);
        break;
    }
    case 'c': {
        // The character code travels in a signed byte, so only codes up to 127 fit.
        const wchar_t text[2] = {static_cast<wchar_t>(s.v[0]), 0};
        RECT r = {x, 0, x + kSize, kSize};
        HGDIOBJ old = SelectObject(dc, bold);
        // Without this, the text would fill its background and cover the shapes painted under the
        // letter, such as the orange square of glyph 65.
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, ink);
        DrawTextW(dc, text, 1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        SelectObject(dc, old);
        break;
    }
    default:
        break;
    }
}

// A 32-bit top-down surface of images side by side.
HBITMAP Strip(HDC dc, int count, void** bits)
{
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = kSize * count;
    // A negative height puts the top row first in memory, so pixel (x, y) is at y * width + x. At
    // 32 bits a row has no padding.
    bi.bmiHeader.biHeight = -kSize;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    // The caller owns the bitmap. The address stored in bits belongs to it and ends with it.
    return CreateDIBSection(dc, &bi, DIB_RGB_COLORS, bits, nullptr, 0);
}

// The mask of a strip: set where a pixel is transparent. A list draws an image that has no alpha at
// all (a cell without a picture) through its mask, not as an opaque black square.
HBITMAP StripMask(const uint32_t* pixels, int count)
{
    const int width = kSize * count;
    // CreateBitmap expects rows padded to 16 bits. One image of 16 pixels takes 2 bytes a row, and
    // each further image adds 2.
    const int stride = ((width + 15) / 16) * 2;
    std::vector<uint8_t> rows(static_cast<size_t>(stride) * kSize, 0);
    // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1 of its row.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < width; ++x)
            if ((pixels[static_cast<size_t>(y) * width + x] >> 24) == 0)
                rows[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return CreateBitmap(width, kSize, 1, 1, rows.data());
}

// Appends a strip of images (premultiplied 32-bit pixels, top row first) to a list: false when it could not.
bool AddStrip(HIMAGELIST list, HDC dc, const uint32_t* pixels, int count)
{
    void* bits = nullptr;
    HBITMAP strip = Strip(dc, count, &bits);
    if (!strip)
        return false;
    // One block copy is enough because source and strip share the same layout: top row first, no
    // padding, 1024 bytes an image.
    memcpy(bits, pixels, sizeof(uint32_t) * kSize * kSize * count);
    HBITMAP mask = StripMask(pixels, count);
    // ImageList_Add copies both bitmaps, so they are deleted here whether it succeeded or not. It
    // returns the index of the first new image, or -1 on failure.
    const bool added = mask && ImageList_Add(list, strip, mask) >= 0;
    if (mask)
        DeleteObject(mask);
    DeleteObject(strip);
    return added;
}

// The caller owns the list. The result is null when the list cannot be made or filled, so a
// half-made list never gets out.
HIMAGELIST ListFromStrip(HDC dc, const uint32_t* pixels, int count)
{
    // ILC_MASK makes the list keep the masks that AddStrip supplies; the last argument lets it
    // grow by 4 images at a time when more are appended.
    HIMAGELIST list = ImageList_Create(kSize, kSize, ILC_COLOR32 | ILC_MASK, count, 4);
    if (list && !AddStrip(list, dc, pixels, count)) {
        ImageList_Destroy(list);
        list = nullptr;
    }
    return list;
}

// The three looks of images given as 32-bit pixels with their alpha: as they are, lighter (hot) and
// grey (disabled); premultiplied, as the lists blend them.
struct tVARIANTS {
    std::vector<uint32_t> normal, hot, disabled;
};

// Takes n pixels as 0xAARRGGBB with colours not yet multiplied by alpha; pixels already
// premultiplied would come out too dark. Each of the three results has n entries in the same
// order.
tVARIANTS MakeVariants(const uint32_t* argb, size_t n)
{
    tVARIANTS v;
    v.normal.resize(n);
    v.hot.resize(n);
    v.disabled.resize(n);
    // Multiplies each colour by alpha and truncates: 200 at alpha 128 becomes 100. At alpha 255
    // the colours are unchanged.
    auto pack = [](int a, int r, int g, int b) {
        return (static_cast<uint32_t>(a) << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
    };
    // Moves a channel a quarter of the way to white: 40 becomes 93, and 255 stays.
    auto lift = [](int c) { return c + (255 - c) / 4; };
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = argb[i];
        const int a = static_cast<int>(p >> 24), r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        // A transparent pixel becomes all zero in each look; StripMask tests that zero alpha.
        if (a == 0) {
            v.normal[i] = v.hot[i] = v.disabled[i] = 0;
            continue;
        }
        v.normal[i] = pack(a, r, g, b);
        v.hot[i] = pack(a, lift(r), lift(g), lift(b));
        // Half the weighted brightness is added to 128, so the disabled look stays between 128
        // (from black) and 255 (from white). The red ink (206, 40, 40) gives 8980 / 200 = 44,
        // hence 172.
        const int grey = 128 + (r * 30 + g * 59 + b * 11) / 200;
        v.disabled[i] = pack(a, grey, grey, grey);
    }
    return v;
}

} // namespace

// A toolbar does not take ownership of the lists it is given, so they must outlive its use of
// them. Returns null, with the toolbar untouched, when there is no normal list.
const tCOMMANDICONS* CommandIcons_ApplyToToolbar(HWND toolbar)
{
    const tCOMMANDICONS* icons = CommandIcons_Get();
    if (!icons || !icons->normal)
        return nullptr;
    SendMessageW(toolbar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(icons->normal));
    SendMessageW(toolbar, TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(icons->hot));
    SendMessageW(toolbar, TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(icons->disabled));
    return icons;
}

// The pointer is never null and always names the same structure; a failed build shows as null
// lists inside it, so callers must test those.
const tCOMMANDICONS* CommandIcons_Get()
{
    if (s_Made)
        return &g_CommandIcons;
    // Set before the work starts, so a failed build is not tried again on each call; until
    // CommandIcons_Free, callers get the structure as that attempt left it.
    s_Made = true;
    const int count = kCommandIconCount;
    const int width = kSize * count;
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP canvas = dc ? Strip(dc, count, &bits) : nullptr;
    if (!canvas) {
        if (dc)
            DeleteDC(dc);
        return &g_CommandIcons;
    }
    HGDIOBJ old = SelectObject(dc, canvas);
    // GDI drawing gives no usable alpha, so the canvas is first filled with a colour no ink uses;
    // whatever still has it after drawing counts as unpainted.
    const COLORREF key = RGB(255, 0, 255);
    RECT all = {0, 0, width, kSize};
    HBRUSH keyBrush = CreateSolidBrush(key);
    FillRect(dc, &all, keyBrush);
    DeleteObject(keyBrush);
    LOGFONTW lf = {};
    // A negative height asks for a character height of 13 pixels without the internal leading,
    // which fits a letter into the 16-pixel cell.
    lf.lfHeight = -13;
    lf.lfWeight = FW_BOLD;
    wcscpy(lf.lfFaceName, L"Tahoma");
    HFONT bold = CreateFontIndirectW(&lf);
    memset(s_HasPicture, 0, sizeof(s_HasPicture));
    for (const tGLYPH& g : kGlyphs) {
        // Keeps both the drawing and the write to s_HasPicture within their arrays when the table
        // holds a number past the icon count.
        if (g.index < 0 || g.index >= count)
            continue;
        for (const tSHAPE& s : g.shapes)
            DrawShape(dc, s, g.index * kSize, bold);
        s_HasPicture[g.index] = 1;
    }
    // GDI may hold drawing calls back in a batch; the pixels must be complete before they are read
    // directly through bits.
    GdiFlush();
    SelectObject(dc, old);
    if (bold)
        DeleteObject(bold);

    // The key colour becomes transparent.
    const size_t n = static_cast<size_t>(width) * kSize;
    // A copy, so the pixels no longer depend on the canvas, which is deleted further down.
    std::vector<uint32_t> argb(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + n);
    // Pixels read as 0x00RRGGBB, so the key is 0xFF00FF. Everything else becomes opaque: the blue
    // ink (40, 96, 204) ends as 0xFF2860CC.
    for (uint32_t& p : argb)
        p = (p & 0xFFFFFF) == 0xFF00FF ? 0 : (p | 0xFF000000u);
    const tVARIANTS v = MakeVariants(argb.data(), n);
    g_CommandIcons.iconWidth = kSize;
    g_CommandIcons.iconHeight = kSize;
    // All three are made from strips of equal length and order, which is what lets one index serve
    // each of them. Each can fail separately and is then null.
    g_CommandIcons.normal = ListFromStrip(dc, v.normal.data(), count);
    g_CommandIcons.hot = ListFromStrip(dc, v.hot.data(), count);
    g_CommandIcons.disabled = ListFromStrip(dc, v.disabled.data(), count);
    DeleteObject(canvas);
    DeleteDC(dc);
    return &g_CommandIcons;
}

// Builds the icons if needed. Positions of appended images give false, as do all positions when
// the normal list is missing.
bool CommandIcons_HasPicture(int index)
{
    CommandIcons_Get();
    return index >= 0 && index < kCommandIconCount && s_HasPicture[index] && g_CommandIcons.normal;
}

// Appends one picture, scaled to the icon size, and returns its index in the three lists, or -1
// with the lists as they were. The DIB must be in one piece, with its pixels directly after the
// header.
int CommandIcons_AddImage(const BITMAPINFOHEADER* dib)
{
    const tCOMMANDICONS* icons = CommandIcons_Get();
    // An image is accepted only when all three lists exist, since it has to get the same index in
    // each. Uncompressed 24 or 32 bits are required; a negative height is allowed and means top
    // row first.
    if (!dib || !icons->normal || !icons->hot || !icons->disabled || dib->biCompression != BI_RGB ||
        (dib->biBitCount != 32 && dib->biBitCount != 24) || dib->biWidth <= 0 || dib->biHeight == 0)
        return -1;
    // Nearest pixels of the image at the icon size; a 24-bit image is opaque.
    const int w = dib->biWidth, h = dib->biHeight < 0 ? -dib->biHeight : dib->biHeight;
    const int bytesPerPixel = dib->biBitCount / 8;
    // DIB rows are padded to 4 bytes: 10 pixels of 24 bits need 30 bytes and take 32.
    const int stride = ((w * dib->biBitCount + 31) / 32) * 4;
    const uint8_t* bits = reinterpret_cast<const uint8_t*>(dib) + dib->biSize;
    std::vector<uint32_t> argb(kSize * kSize);
    for (int y = 0; y < kSize; ++y) {
        const int sy = y * h / kSize;
        // A bottom-up image stores its last row first. For h = 32, icon row 5 comes from image row
        // 10, stored as row 21; a top-down image uses 10 directly. Images smaller than the icon
        // repeat pixels.
        const int row = dib->biHeight < 0 ? sy : h - 1 - sy;
        for (int x = 0; x < kSize; ++x) {
            const uint8_t* p = bits + static_cast<size_t>(row) * stride + static_cast<size_t>(x * w / kSize) * bytesPerPixel;
            const uint32_t alpha = bytesPerPixel == 4 ? p[3] : 255u;
            argb[static_cast<size_t>(y) * kSize + x] = (alpha << 24) | (p[2] << 16) | (p[1] << 8) | p[0];
        }
    }
    const tVARIANTS v = MakeVariants(argb.data(), argb.size());
    HDC dc = CreateCompatibleDC(nullptr);
    // Taken before anything is added, so it is both the new picture's index and the length to
    // return to on failure.
    const int index = ImageList_GetImageCount(icons->normal);
    bool added = dc && AddStrip(icons->normal, dc, v.normal.data(), 1);
    added = added && AddStrip(icons->hot, dc, v.hot.data(), 1) && AddStrip(icons->disabled, dc, v.disabled.data(), 1);
    if (dc)
        DeleteDC(dc);
    // The chain of additions stops at the first failure, when one or two lists may already be
    // longer. Cutting each back to index takes off only this picture and keeps those added
    // earlier.
    if (!added) {
        // All three lists keep the same images.
        for (HIMAGELIST list : {icons->normal, icons->hot, icons->disabled})
            while (ImageList_GetImageCount(list) > index)
                ImageList_Remove(list, ImageList_GetImageCount(list) - 1);
        return -1;
    }
    return index;
}

// Cuts the lists back to the glyph pictures, whose positions stay as they were; indexes returned
// by CommandIcons_AddImage are no longer valid afterwards.
void CommandIcons_RemoveAddedImages()
{
    // Returns without building: lists that were never made hold nothing to remove.
    if (!s_Made)
        return;
    // Removal goes from the end, so no remaining image changes its index on the way.
    for (HIMAGELIST list : {g_CommandIcons.normal, g_CommandIcons.hot, g_CommandIcons.disabled})
        if (list)
            while (ImageList_GetImageCount(list) > kCommandIconCount)
                ImageList_Remove(list, ImageList_GetImageCount(list) - 1);
}

// No toolbar or menu may still use the lists when this is called, as they are destroyed at once.
void CommandIcons_Free()
{
    for (HIMAGELIST list : {g_CommandIcons.normal, g_CommandIcons.hot, g_CommandIcons.disabled})
        if (list)
            ImageList_Destroy(list);
    // Clearing the handles makes a second call harmless, and pointers obtained from
    // CommandIcons_Get now show null lists instead of destroyed ones.
    g_CommandIcons = tCOMMANDICONS{};
    // Lets the next CommandIcons_Get build again; images added at run time are not restored and
    // must be added anew.
    s_Made = false;
}
