/*
 * Holds the process-wide settings record, passes message boxes to an installed function and offers
 * two helpers for paths and names. The fields start at zero, so the defaults apply only after
 * SetBuiltInValues. The message function is kept outside the record and shared by all instances,
 * which is why Reset has to remove it separately.
 */
#include "core/GlobalOptions.h"

#include <utility>

GlobalOptions g_options;

namespace {
GlobalOptions::MessageSink& Sink()
{
    static GlobalOptions::MessageSink sink;
    return sink;
}
}  // namespace

GlobalOptions::GlobalOptions() = default;
GlobalOptions::~GlobalOptions() = default;

int GlobalOptions::ReportError(const char* text, const char* caption, unsigned flags)
{
    auto& sink = Sink();
    // The 0 returned here equals none of the button codes, so a caller can tell that no box was
    // shown.
    if (!sink)
        return 0;
    return sink(text ? text : "", caption ? caption : "", flags);
}

void GlobalOptions::SetMessageSink(MessageSink sink) { Sink() = std::move(sink); }

GlobalOptions::MessageSink GlobalOptions::ExchangeMessageSink(MessageSink sink)
{
    return std::exchange(Sink(), std::move(sink));
}

// Overwrites every field except Cpu, which keeps its value.
void GlobalOptions::SetBuiltInValues()
{
    SpecWinW = 544;
    SpecWinH = 406;
    ThdMethod = 1;
    SaveWAV = false;
    Range2020 = true;
    Normalize = true;
    FFTSize = 1;
    New1 = false;
    UseWDM = true;
    UseMono = false;
    CalFreq = 1000.0f;
    SmallSpec = false;
    FullFreqs = true;
    SpectrumTops = true;
    InvertColors = false;
    LineWidth = 1;
    GraphColors[0] = 0xFFFFFF;
    GraphColors[1] = 0x00FF00;
    // The byte order is 0x00BBGGRR, so this is cyan, not yellow.
    GraphColors[2] = 0xFFFF00;
    GraphColors[3] = 0xFF00FF;
    FR_LF = 40.0f;
    FR_HF = 15000.0f;
    NL_DS = true;
    DR_AMP = -60.0f;
    DR_FREQ = 997.0f;
    THDF = 1000.0f;
    THDA = 3.0f;
    IMDF1 = 60.0f;
    IMDF2 = 7000.0f;
    IMDA1 = 5.0f;
    IMDA2 = 17.0f;
    CT_FREQ[0] = 100.0f;
    CT_FREQ[1] = 1000.0f;
    CT_FREQ[2] = 10000.0f;
    SIMD_FREQ[0] = 5000.0f;
    SIMD_FREQ[1] = 10000.0f;
    SIMD_FREQ[2] = 15000.0f;
    FRS_Thorough = true;
    FRS_Subwoofer = false;
    FRS_PlotTHD = true;
    RelativeTHD = 1;
    ThdF1 = 100.0f;
    ThdF2 = 10000.0f;
    ThdNFreqz = 20;
    ThdLowAmp = -30.0f;
    ThdAmpThresh1 = -15.0f;
    ThdAmpThresh2 = -6.0f;
}

void GlobalOptions::Reset()
{
    // Assigns just the fields' base part; Cpu goes back to zero too.
    static_cast<GlobalOptionsFields&>(*this) = GlobalOptionsFields{};
    SetMessageSink(nullptr);
}

std::string DirectoryOf(const std::string& path)
{
    // Runs from the last index down to 1, leaving index 0 to the root case below; an empty path
    // ends the loop at once. Unlike GetDirectoryOfPath, "C:\x.wav" gives "C:".
    for (std::size_t i = path.size(); i-- > 1;) {
        if (path[i] == '\\' || path[i] == '/')
            return path.substr(0, i);
    }
    // A file in the root folder ("/x.wav"): the folder is the root itself.
    if (path.size() > 1 && (path[0] == '\\' || path[0] == '/'))
        return path.substr(0, 1);
    return path;
}

std::string SanitizeFileName(const std::string& name)
{
    // The dot is included, so pass a name without its extension: "a.wav" becomes "a_wav".
    // Different names can end up equal, as "a:b" and "a/b" do.
    static const std::string kForbidden = "\"*,./:<>?\\|";
    std::string out = name;
    for (char& c : out) {
        if (kForbidden.find(c) != std::string::npos)
            c = '_';
    }
    return out;
}
