/*
 * Holds the wording of the reports in English and Russian and fills numbers into it. ReportText
 * picks an entry by language and index, and FillWholeNumbers replaces the %d marks of such a text.
 * The index is the only link between the two tables, so an entry must stand at the same position
 * in both. Entry 0 is the language code.
 */
#include "results/ReportTexts.h"

#include <array>
#include <cstring>

namespace {

using Table = std::array<const char*, kReportTextCount>;

// Three plain slips of the original wording are mended here: "signal" in entry 12, the
// agreement of the Russian adjective in entry 27, and the percent sign that ends entries 60-62
// in Russian, now also in English. Entry 32 names what the swept IMD summary it labels is: the
// mean over both channels at the three measuring frequencies, filled in as whole numbers of Hz.
constexpr Table kEnglish{
    "en",
    "Corvatone Audio Analyzer test ",
    "Corvatone Audio Analyzer test report",
    "Testing device",
    "Sampling mode",
    "Interface",
    "Testing chain",
    "QUON Version",
    "20 Hz - 20 kHz filter",
    "Normalize amplitude",
    "Level change",
    "Mono mode",
    "Calibration signal, Hz",
    "Polarity ",
    "correct",
    "inverted",
    "Summary",
    "ON",
    "OFF",
    "Excellent",
    "Very good",
    "Good",
    "Average",
    "Poor",
    "Very poor",
    "Frequency response (from %d Hz to %d kHz), dB",
    "Noise level, dB (A)",
    "Dynamic range, dB (A)",
    "THD, %",
    "THD + Noise, dB (A)",
    "IMD + Noise, %",
    "Stereo crosstalk, dB",
    "IMD + Noise (swept tones), mean over %d, %d and %d Hz, %",
    "General performance",
    "Frequency response",
    "From 20 Hz to 20 kHz, dB",
    "From %d Hz to %d kHz, dB",
    "Noise level",
    "Left",
    "Right",
    "RMS power, dB",
    "RMS power (A-weighted), dB",
    "Peak level, dB FS",
    "DC offset, %",
    "Dynamic range",
    "Dynamic range, dB",
    "Dynamic range (A-weighted), dB",
    "DC offset, %",
    "THD + Noise (at -3 dB FS)",
    "THD, %",
    "THD + Noise, %",
    "THD + Noise (A-weighted), %",
    "Intermodulation distortion",
    "IMD + Noise, %",
    "IMD + Noise (A-weighted), %",
    "Stereo crosstalk",
    "Crosstalk at %d Hz, dB",
    "Crosstalk at %d Hz, dB",
    "Crosstalk at %d Hz, dB",
    "IMD (swept tones)",
    "IMD + Noise at %d Hz, %",
    "IMD + Noise at %d Hz, %",
    "IMD + Noise at %d Hz, %",
    "N/A",
    "dB",
};

// Each entry has the same number of %d marks as its English counterpart, standing for the same
// quantities in the same order, because FillWholeNumbers fills them by position. The entry before
// the last is an HTML character reference, so it must reach the page unescaped: EscapeHtml would
// turn its "&" into "&amp;" and the reference would show as text. A missing entry would still
// compile and leave a null pointer at the end of the table.
constexpr Table kRussian{
    "ru",
    "Corvatone Audio Analyzer тест ",
    "Отчет о тестировании в Corvatone Audio Analyzer",
    "Тестируемое устройство",
    "Режим работы",
    "Звуковой интерфейс",
    "Маршрут сигнала",
    "Версия QUON",
    "Фильтр 20 Гц - 20 кГц",
    "Нормализация сигнала",
    "Изменение уровня",
    "Режим МОНО",
    "Частота сигнала калибрации, Гц",
    "Полярность",
    "правильная",
    "инвертированная",
    "Общие результаты",
    "ДА",
    "НЕТ",
    "Отлично",
    "Очень хорошо",
    "Хорошо",
    "Средне",
    "Плохо",
    "Очень плохо",
    "Неравномерность АЧХ (в диапазоне %d Гц - %d кГц), дБ",
    "Уровень шума, дБ (А)",
    "Динамический диапазон, дБ (А)",
    "Гармонические искажения, %",
    "Гармонические искажения + шум, дБ(A)",
    "Интермодуляционные искажения + шум, %",
    "Взаимопроникновение каналов, дБ",
    "Интермодуляционные искажения + шум (переменная частота), среднее по %d, %d и %d Гц, %",
    "Общая оценка",
    "Частотная характеристика",
    "От 20 Гц до 20 кГц, дБ",
    "От %d Гц до %d кГц, дБ",
    "Уровень шума",
    "Левый",
    "Правый",
    "Мощность RMS, дБ",
    "Мощность RMS, дБ (A)",
    "Пиковый уровень, дБ",
    "Смещение DC, %",
    "Динамический диапазон",
    "Динамический диапазон, дБ",
    "Динамический диапазон, дБ (А)",
    "Смещение DC, %",
    "Гармонические искажения + шум (-3 дБ)",
    "Гармонические искажения, %",
    "Гармонические искажения + шум , %",
    "Гармонические искажения + шум (A-взвеш.), %",
    "Интермодуляционные искажения",
    "Интермодуляционные искажения + шум, %",
    "Интермодуляционные искажения + шум (A-взвеш.), %",
    "Взаимопроникновение стереоканалов",
    "Проникновение на %d Гц, дБ",
    "Проникновение на %d Гц, дБ",
    "Проникновение на %d Гц, дБ",
    "Интермодуляционные искажения (переменная частота)",
    "Интермодуляционные искажения + шум на %d Гц, %",
    "Интермодуляционные искажения + шум на %d Гц, %",
    "Интермодуляционные искажения + шум на %d Гц, %",
    "&#151;",
    "дБ",
};

}  // namespace

// The returned pointer refers to a string literal, so it stays valid for the whole run and is not
// to be freed.
const char* ReportText(int language, int entry)
{
    // An index outside the table gives an empty text instead of a read past the array.
    if (entry < 0 || entry >= kReportTextCount)
        return "";
    // Language 1 is Russian; any other value falls back to English.
    const Table& table = language == 1 ? kRussian : kEnglish;
    return table[static_cast<std::size_t>(entry)];
}

// Used in place of printf formatting because many texts contain a bare "%", as in "IMD + Noise at
// %d Hz, %", which printf would read as the start of a conversion. With {40, 15}, "From %d Hz to
// %d kHz, dB" becomes "From 40 Hz to 15 kHz, dB". The text must not be null.
std::string FillWholeNumbers(const char* text, std::initializer_list<int> numbers)
{
    std::string out;
    auto next = numbers.begin();
    for (const char* p = text; *p != '\0'; ++p) {
        // Reading p[1] stays in bounds, since at worst it is the terminating zero. Once the
        // numbers run out, further %d marks are copied as they stand, and surplus numbers are
        // ignored.
        if (p[0] == '%' && p[1] == 'd' && next != numbers.end()) {
            out += std::to_string(*next++);
            // Steps over the "%", and the loop's own increment then steps over the "d".
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}
