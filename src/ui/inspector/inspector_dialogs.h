#pragma once
// The system dialogs the inspector opens, behind functions that tests replace.

#include <filesystem>
#include <functional>
#include <optional>

#include <QColor>

class QWidget;

namespace zv {

struct InspectorDialogs {
    // A colour without opacity; none when cancelled.
    std::function<std::optional<QColor>(const QColor& initial, QWidget* parent)> chooseColor;
    // One picture file (PNG, JPEG, TIFF; HEIC where the image reader decodes it); none when
    // cancelled.
    std::function<std::optional<std::filesystem::path>(QWidget* parent)> chooseImage;
};

// The Qt dialogs: QColorDialog and QFileDialog.
InspectorDialogs systemInspectorDialogs();

// The picture types the chooser offers, as a file-dialog filter.
QString pictureFileFilter();

}  // namespace zv
