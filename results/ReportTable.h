#pragma once
// The table model of the HTML reports and its HTML writer. One model is reused for every table of
// a report: the writer clears it (or keeps the attributes) between tables. Cell texts are written
// as they stand: a caller putting user text into a cell escapes it first (EscapeHtml).
#include <array>
#include <cstdint>
#include <string>

constexpr int kReportColumns = 8;
constexpr int kReportRows = 32;

// Cell alignments.
constexpr int kAlignNone = 0;
constexpr int kAlignCentre = 1;
constexpr int kAlignLeft = 2;
constexpr int kAlignRight = 3;

struct ReportCell {
    int alignment = kAlignNone;
    int bold = 0;      // 1: bold
    std::string text;  // HTML; empty is written as "&nbsp;"
};

struct ReportRow {
    std::uint32_t backgroundColour = 0;  // 0: none, else 0xRRGGBB
};

struct ReportTable {
    std::array<std::array<ReportCell, kReportColumns>, kReportRows> cells;
    std::array<ReportRow, kReportRows> rows;

    ReportCell& Cell(int row, int column)
    {
        return cells.at(static_cast<std::size_t>(row)).at(static_cast<std::size_t>(column));
    }
    ReportRow& Row(int row) { return rows.at(static_cast<std::size_t>(row)); }
    // Every text empty, every alignment, bold flag and colour 0.
    void Clear();
    // Row colours 0xEAEAEA on even rows, 0xF0F0F0 on odd ones.
    void AlternateRowColours();
};

// Appends the low 24 bits of colour as six upper-case hexadecimal digits, most significant first.
void AppendHexColor(std::string& text, std::uint32_t colour);

// Appends rows 0..rows-1 and columns 0..columns-1 of the table (at most 32 by 8; larger counts
// are cut to the model) as one HTML table of the given width in pixels, lines ended by CR LF.
void WriteHtmlTable(std::string& out, const ReportTable& table, int columns, int rows, int width);

// text with & < > " replaced by their character references.
std::string EscapeHtml(const std::string& text);
