#pragma once
#include <cstdint>
#include <functional>
#include <string>

// Message-box style flags and button results used across the program (the values of the
// classic message-box API, which the UI layer maps onto its own boxes).
constexpr unsigned MB_OK = 0x00;
constexpr unsigned MB_OKCANCEL = 0x01;
constexpr unsigned MB_YESNOCANCEL = 0x03;
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_ICONWARNING = 0x30;
constexpr unsigned MB_ICONINFORMATION = 0x40;
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// The settings fields, in their fixed order. Every field is zero after construction; the options
// tree writes the values noted beside each field (those it holds when nothing is stored).
struct GlobalOptionsFields {
    std::int32_t SpecWinW{};      // 544: graph window width, px
    std::int32_t SpecWinH{};      // 406: graph window height, px
    std::int32_t ThdMethod{};     // 1
    bool SaveWAV{};               // 0
    bool Range2020{};             // 1
    bool Normalize{};             // 1
    std::int32_t FFTSize{};       // 1: FFT-size multiplier, a power of two
    std::int32_t Cpu{};           // signal-processing kit's status at start-up
    bool New1{};                  // 0: spectra shifted by 10 lg N - 15 dB
    bool UseWDM{};                // 1
    bool UseMono{};               // 0
    float CalFreq{};              // 1000 Hz
    bool SmallSpec{};             // 0: graph windows shown on screen open smaller
    bool FullFreqs{};             // 1
    bool SpectrumTops{};          // 1
    bool InvertColors{};          // 0
    std::int32_t LineWidth{};     // 1
    std::int32_t GraphColors[4]{};  // 0xFFFFFF, 0x00FF00, 0xFFFF00, 0xFF00FF (0x00BBGGRR)
    float FR_LF{};                // 40 Hz
    float FR_HF{};                // 15000 Hz
    bool NL_DS{};                 // 1
    float DR_AMP{};               // -60 dB
    float DR_FREQ{};              // 997 Hz
    float THDF{};                 // 1000 Hz
    float THDA{};                 // 3 dB below full scale (positive)
    float IMDF1{};                // 60 Hz
    float IMDF2{};                // 7000 Hz
    float IMDA1{};                // 5 dB below full scale
    float IMDA2{};                // 17 dB below full scale
    float CT_FREQ[3]{};           // 100, 1000, 10000 Hz
    float SIMD_FREQ[3]{};         // 5000, 10000, 15000 Hz
    bool FRS_Thorough{};          // 1
    bool FRS_Subwoofer{};         // 0
    bool FRS_PlotTHD{};           // 1
    std::int32_t RelativeTHD{};   // 1
    float ThdF1{};                // 100 Hz
    float ThdF2{};                // 10000 Hz
    std::int32_t ThdNFreqz{};     // 20
    float ThdLowAmp{};            // -30 dBFS
    float ThdAmpThresh1{};        // -15 dB
    float ThdAmpThresh2{};        // -6 dB
};

// The one process-wide settings record, with the program's one message-box routine.
class GlobalOptions : public GlobalOptionsFields {
public:
    GlobalOptions();
    virtual ~GlobalOptions();

    // Shows a message box owned by the program's main window and returns the pressed button.
    // With no message sink installed (no window yet) nothing is shown and 0 is returned.
    int ReportError(const char* text, const char* caption, unsigned flags);

    // The function that shows message boxes; installed by the GUI, empty to remove it.
    using MessageSink = std::function<int(const char* text, const char* caption, unsigned flags)>;
    static void SetMessageSink(MessageSink sink);
    // Installs sink and returns the one it replaces (to hold messages back for a while).
    static MessageSink ExchangeMessageSink(MessageSink sink);

    // Writes the values the options tree gives when nothing is stored (the built-in values).
    void SetBuiltInValues();

    // For tests: every field back to zero and no message sink.
    void Reset();
};

// The program's settings record.
extern GlobalOptions g_options;

// The folder part of a path: cut at the last '\' or '/', which is dropped. A separator only at
// the first character gives the root ("/x.wav" -> "/"); a path without one is left unchanged.
std::string DirectoryOf(const std::string& path);

// Replaces each of  " * , . / : < > ? \ |  by '_'.
std::string SanitizeFileName(const std::string& name);
