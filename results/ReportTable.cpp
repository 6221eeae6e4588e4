/*
 * Fills and clears the report's table model and appends it to a string as HTML. WriteHtmlTable
 * only reads the model and copies cell texts unchanged, so markup in a cell takes effect and plain
 * text has to go through EscapeHtml beforehand.
 */
#include "results/ReportTable.h"

#include <algorithm>

void ReportTable::Clear()
{
    for (auto& row : cells)
        row.fill(ReportCell{});
    rows.fill(ReportRow{});
}

void ReportTable::AlternateRowColours()
{
    for (int r = 0; r < kReportRows; ++r)
        Row(r).backgroundColour = r % 2 == 0 ? 0xEAEAEAu : 0xF0F0F0u;
}

void AppendHexColor(std::string& text, std::uint32_t colour)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // Takes four bits at a time from bit 23 down, so leading zeros are kept: 0x1F0A gives
    // "001F0A".
    for (int shift = 20; shift >= 0; shift -= 4)
        text += kDigits[(colour >> shift) & 0xFu];
}

void WriteHtmlTable(std::string& out, const ReportTable& table, int columns, int rows, int width)
{
    // Keeps the unchecked indexing below inside the arrays. A negative count becomes 0 and gives a
    // table without rows or cells.
    columns = std::clamp(columns, 0, kReportColumns);
    rows = std::clamp(rows, 0, kReportRows);
    out += "<table width=\"" + std::to_string(width) +
           "\" align=\"center\" border=\"0\" cellspacing=\"0\" cellpadding=\"3\">\r\n";
    // Each piece starts with the ">" that ends the td tag and leaves its own div tag open, so the
    // ">" written after it closes whichever tag is open.
    static constexpr const char* kAlignOpen[] = {"", "><div align=\"center\"", "><div align=\"left\"",
                                                 "><div align=\"right\""};
    for (int r = 0; r < rows; ++r) {
        const auto& row = table.rows[static_cast<std::size_t>(r)];
        out += "<tr";
        if (row.backgroundColour != 0) {
            out += " bgcolor=#";
            AppendHexColor(out, row.backgroundColour);
        }
        out += ">\r\n";
        for (int c = 0; c < columns; ++c) {
            const ReportCell& cell = table.cells[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
            // Guards the index into kAlignOpen; an alignment outside 1 to 3 is written like none.
            const bool aligned = cell.alignment >= kAlignCentre && cell.alignment <= kAlignRight;
            out += "\t<td";
            if (aligned)
                out += kAlignOpen[cell.alignment];
            out += ">";
            if (cell.bold == 1)
                out += "<strong>";
            out += cell.text.empty() ? std::string("&nbsp;") : cell.text;
            if (cell.bold == 1)
                out += "</strong>";
            if (aligned)
                out += "</div>";
            out += "</td>\r\n";
        }
        out += "</tr>\r\n";
    }
    out += "</table>\r\n";
}

std::string EscapeHtml(const std::string& text)
{
    // One pass over the input, so the "&" of an added reference is not escaped again: "a<b"
    // becomes "a&lt;b". Escaping that result a second time would give "a&amp;lt;b".
    std::string out;
    out.reserve(text.size());
    for (const char ch : text) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += ch;
        }
    }
    return out;
}
