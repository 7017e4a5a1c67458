#include "ui/inspector/inspector_dialogs.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QImageReader>

namespace zv {

QString pictureFileFilter()
{
    QString patterns = "*.png *.PNG *.jpg *.jpeg *.JPG *.JPEG *.tif *.tiff *.TIF *.TIFF";
    // HEIC only where an image plug-in can read it: offering a file nothing can show would
    // leave an empty backdrop.
    if (QImageReader::supportedImageFormats().contains("heic")) patterns += " *.heic *.HEIC";
    return QString("Images (%1)").arg(patterns);
}

InspectorDialogs systemInspectorDialogs()
{
    InspectorDialogs dialogs;
    dialogs.chooseColor = [](const QColor& initial, QWidget* parent) -> std::optional<QColor> {
        const QColor chosen = QColorDialog::getColor(initial, parent);
        if (!chosen.isValid()) return std::nullopt;
        return chosen;
    };
    dialogs.chooseImage = [](QWidget* parent) -> std::optional<std::filesystem::path> {
        const QString file = QFileDialog::getOpenFileName(parent, {}, {}, pictureFileFilter());
        if (file.isEmpty()) return std::nullopt;
        return std::filesystem::path(file.toStdString());
    };
    return dialogs;
}

}  // namespace zv
