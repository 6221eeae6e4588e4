// Writes two HTML reports for the browser check: the report of one slot (English, under a file
// name with Cyrillic letters, a "#" and an "&") and the comparison of three slots (Russian,
// coloured style), from results measured by the real tests through the simulated device.
// Usage: make_report_pages <folder>; prints the two file names, one a line.
#include <QApplication>
#include <cstdio>
#include <fstream>
#include <string>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/Transform.h"
#include "results/HtmlReport.h"
#include "results/SpectrumWindow.h"
#include "tests/results/ReportTestSupport.h"

namespace {

constexpr int kRate = 48000;

bool LoadEnglish(const std::string& sourceDir)
{
    const std::string folder = sourceDir + "/resources/Language";
    if (!EnumerateLanguages(folder.c_str()))
        return false;
    for (int i = 0; i < LanguageCount; ++i)
        if (std::string(LanguageNames[i]) == "English")
            return LoadLanguage(i);
    return false;
}

bool Save(const std::string& path, const std::string& html)
{
    std::ofstream out(path, std::ios::binary);
    out << html;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const char* source = std::getenv("QUON_SOURCE_DIR");
    if (argc != 2 || source == nullptr || !LoadEnglish(source)) {
        std::fprintf(stderr, "usage: QUON_SOURCE_DIR=<repository> make_report_pages <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    g_options.SetBuiltInValues();
    InstallGraphWindows();

    const ResultArray clean = reporttest::MeasureEveryTest(kRate, reporttest::Device(kRate, 0.002, 1e-5, 1e-4, 0.0));
    // The comparison shows six tests: the second device is measured for those only.
    const ResultArray rough = reporttest::MeasureTests(kRate, reporttest::Device(kRate, 0.02, 1e-4, 3e-3, 3.0),
                                                       {kTestFR, kTestNoise, kTestDR, kTestTHD, kTestIMD, kTestCT});
    ResultSlot a, b, c;
    reporttest::FillSlot(a, clean, "<Карта> & Co");
    reporttest::FillSlot(b, rough, "Noisy card");
    reporttest::FillSlot(c, clean, {kTestFR, kTestCT}, "Partial");

    ResultGraphExporter graphs;
    CTransform progress;
    const std::string single = folder + "/Отчёт #1 & co.htm";
    const ReportOptions english{0, 1, "[ALSA] " + a.name, a.samplingMode, "External loopback (line-out - line-in)", ""};
    const std::string comparison = folder + "/comparison.htm";
    const ReportOptions russian{1, 0, "", a.samplingMode, "Loop & back", "Три карты <сравнение>"};
    const bool written = Save(single, WriteSlotReport(a, english, GraphFolderOf(single), graphs, progress)) &&
                         Save(comparison, WriteComparisonReportHtml({&a, &b, &c}, {0, 1, 2}, russian, GraphFolderOf(comparison),
                                                                    graphs, progress));
    ResetGraphWindowFactory();
    if (!written) {
        std::fprintf(stderr, "the reports could not be written into %s\n", folder.c_str());
        return 1;
    }
    std::printf("%s\n%s\n", single.c_str(), comparison.c_str());
    return 0;
}
