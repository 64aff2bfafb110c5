#include "gui/widgets/QtTextSupplement.h"

#include <cstring>

namespace {

struct QtText {
    const char* context;
    const char* source;
    const char* chinese;
};

// The file icon provider names the kinds of entries without a type of their own (a file's type
// comes from the MIME database, which has Chinese).
constexpr QtText kTexts[] = {
    {"QAbstractFileIconProvider", "Folder", "文件夹"},
    {"QAbstractFileIconProvider", "Drive", "驱动器"},
    {"QAbstractFileIconProvider", "File", "文件"},
    {"QAbstractFileIconProvider", "Shortcut", "快捷方式"},
    {"QAbstractFileIconProvider", "Unknown", "未知"},
    // Qt's translation calls a file's size "体积", which reads as a cargo's volume to a freight
    // member: the file list's column says "大小".
    {"QFileSystemModel", "Size", "大小"},
    {"QFileDialog", "Size", "大小"},
};

}  // namespace

QString QtTextSupplement::translate(const char* context, const char* sourceText,
                                    const char* /*disambiguation*/, int /*n*/) const {
    if (!context || !sourceText)
        return QString();
    for (const QtText& text : kTexts) {
        if (std::strcmp(context, text.context) == 0 && std::strcmp(sourceText, text.source) == 0)
            return QString::fromUtf8(text.chinese);
    }
    return QString();
}

bool QtTextSupplement::isEmpty() const {
    return false;
}
