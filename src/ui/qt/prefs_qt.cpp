/*
 * Keeps the preferences in one QSettings object that the first access creates for the current
 * user, unless PrefUseFile has already put an INI file in its place; keys and values cross as
 * UTF-8 text.
 */
#include <QSettings>
#include <memory>

#include "ui/prefs.h"

namespace {

std::unique_ptr<QSettings> prefStore;

QSettings& PrefStore() {
    if (!prefStore) {
        prefStore = std::make_unique<QSettings>(QStringLiteral("tessaron"), QStringLiteral("tessaron"));
    }
    return *prefStore;
}

QString PrefStr(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::string PrefGet(const std::string& key, const std::string& fallback) {
    const QVariant value = PrefStore().value(PrefStr(key));
    return value.isValid() ? value.toString().toUtf8().toStdString() : fallback;
}

void PrefSet(const std::string& key, const std::string& value) {
    PrefStore().setValue(PrefStr(key), PrefStr(value));
}

bool PrefSync() {
    PrefStore().sync();
    return PrefStore().status() == QSettings::NoError;
}

void PrefUseFile(const std::string& path) {
    // Destroying the old object lets QSettings write its pending changes; after an empty path the
    // next access opens the user's store again.
    prefStore.reset();
    if (!path.empty()) {
        prefStore = std::make_unique<QSettings>(PrefStr(path), QSettings::IniFormat);
    }
}
