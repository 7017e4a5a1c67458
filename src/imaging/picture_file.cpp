#include "imaging/picture_file.h"

#include <QImageReader>
#include <filesystem>
#include <system_error>

namespace zv {

Image loadPicture(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return {};
    // The reader's allocation limit (Qt's default) refuses pictures too large to hold in memory.
    QImageReader reader(QString::fromStdString(path));
    reader.setAutoTransform(true);
    const QImage picture = reader.read();
    if (picture.isNull()) return {};
    return imageFromQImage(picture);
}

}  // namespace zv
