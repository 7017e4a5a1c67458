#pragma once
// The dubbing engine's rows: which engine a new dub will use, the keys it needs (the OpenAI key,
// the speech provider with its key, the ElevenLabs key), the optional relay address, and which
// route the next dub takes with what it still lacks. Keys go to the secret store only; a key
// field never shows a stored key, empties after Save, and hides what is typed; each key says
// where the key in effect comes from. The relay address's user name and password go to the secret
// store as well: its field shows the password masked, and saving the masked form keeps the
// stored password. The stores may wait on the keyring, so they are read and
// written off the interface thread; the status is asked again whenever the rows are shown and
// after every change.

#include <functional>
#include <optional>
#include <string>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include "base/error.h"
#include "ui/inspector/dub_engine_rules.h"

namespace zv {

class GlassButton;
class L10n;
class ServiceKeyRow;

// Reads and writes of the key store still running, for every DubEngineRows (tests wait for none
// before they replace the stores).
int pendingDubEngineWork();

class DubEngineRows : public QWidget {
    Q_OBJECT
public:
    explicit DubEngineRows(const L10n& loc, QWidget* parent = nullptr);

    // `saveOpenAIKey`: stores the trimmed key, empties the field, then reports.
    void saveOpenAIKey();
    // Reads the settings again (on a worker) and shows the status when it answers.
    void refreshStatus();

    QLabel* statusLabel() const { return status_; }
    QLineEdit* openAIKeyField() const { return field_; }
    GlassButton* saveButton() const { return save_; }
    QLabel* openAIKeySource() const { return openAISource_; }
    QComboBox* providerPicker() const { return provider_; }
    ServiceKeyRow* providerKeyRow() const { return providerKey_; }
    ServiceKeyRow* elevenLabsKeyRow() const { return elevenLabsKey_; }
    QLineEdit* relayField() const { return relay_; }
    GlassButton* relaySaveButton() const { return relaySave_; }
    // Why the relay address's password is still in the settings file; hidden when it is not.
    QLabel* relayNote() const { return relayNote_; }
    QLabel* routeLabel() const { return route_; }
    QLabel* missingLabel() const { return missing_; }
    // Whether the last status read found an OpenAI key; none before the first answer.
    std::optional<bool> hasKey() const { return hasKey_; }
    // The last reading shown; none before the first answer.
    const std::optional<DubEngineReading>& reading() const { return reading_; }
    bool saving() const { return saving_; }

signals:
    // The outcome of a Save for the host to show: a success, or the store's own description.
    void feedback(const QString& text, bool ok);
    void statusShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showStatus(const DubEngineReading& reading);
    void updateSave();
    void setSaving(bool saving);
    // Runs `store` on a worker and reads the settings there after it; reports `done` (or the
    // store's failure) and shows the status of that reading. `done` is made from the reading,
    // so a note can name the road the next dub will take. `failed`, when given, runs after a
    // failure is shown, on the interface thread, while these rows still exist.
    void storeOffThread(std::function<Status()> store, std::function<std::string(const DubEngineReading&)> done,
                        std::function<void()> failed = {});
    void storeOffThread(std::function<Status()> store, std::string done, std::function<void()> failed = {});
    void saveProviderKey(const std::string& key);
    void saveElevenLabsKey(const std::string& key);
    void chooseProvider(int index);
    void saveRelay();

    const L10n& loc_;
    QLabel* statusIcon_;
    QLabel* status_;
    QLineEdit* field_;
    GlassButton* save_;
    QLabel* openAISource_;
    QComboBox* provider_;
    ServiceKeyRow* providerKey_;
    ServiceKeyRow* elevenLabsKey_;
    QLineEdit* relay_;
    GlassButton* relaySave_;
    QLabel* relayNote_;
    QLabel* route_;
    QLabel* missing_;
    std::optional<bool> hasKey_;
    std::optional<DubEngineReading> reading_;
    bool saving_ = false;
    int statusReads_ = 0;  // only the newest read is shown
};

}  // namespace zv
