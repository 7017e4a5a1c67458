#pragma once
// One key row of the dubbing engine's rows: the key's name, a field whose typed characters are
// hidden, a Save button, and a caption saying whether a key is in effect and where it comes
// from. The row never holds a stored key: the field starts empty and empties on Save.
//
// Main thread only.

#include <string>

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace zv {

class GlassButton;
class L10n;

class ServiceKeyRow : public QWidget {
    Q_OBJECT
public:
    ServiceKeyRow(const std::string& objectName, const L10n& loc, QWidget* parent = nullptr);

    void setTitle(const std::string& title);
    void setSource(const std::string& text);
    // While a save runs, Save stays disabled.
    void setBusy(bool busy);

    QLabel* titleLabel() const { return title_; }
    QLabel* sourceLabel() const { return source_; }
    QLineEdit* field() const { return field_; }
    GlassButton* saveButton() const { return save_; }

signals:
    // Save pressed with a key that may be stored (trimmed); the field is already empty.
    void saveRequested(const std::string& key);

private:
    void updateSave();
    void save();

    QLabel* title_;
    QLabel* source_;
    QLineEdit* field_;
    GlassButton* save_;
    bool busy_ = false;
};

// A field for a key: hidden characters, no copy or drag, the key font, `placeholder`.
void makeSecretField(QLineEdit* field, const QString& placeholder);

}  // namespace zv
