#pragma once
// Text crosses between the program (UTF-8 std::string / const char*) and Qt (QString) here.
#include <QString>
#include <string>

namespace ui {

inline QString ToQt(const char* text) { return QString::fromUtf8(text ? text : ""); }
inline QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace ui
