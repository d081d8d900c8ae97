/*
 * A fake /sys tree in a temporary folder that tests fill file by file; its root is handed to the
 * code under test, and the folder is deleted with the object.
 */
#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <string>

namespace vesk::test {

// A fake /sys in a temporary folder: write("class/power_supply/BAT0/capacity", "50").
class SysfsTree {
public:
    std::string root() const { return dir_.path().toStdString(); }
    // Creates missing parent folders, replaces any old contents and appends a newline, so readers
    // must trim.
    void write(const QString &path, const QByteArray &value)
    {
        const QString full = dir_.filePath(path);
        QDir().mkpath(QFileInfo(full).path());
        QFile file(full);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(value + "\n");
    }
    void remove(const QString &path) { QFile::remove(dir_.filePath(path)); }
    QString path(const QString &relative) const { return dir_.filePath(relative); }
    // A supply with the given type and attributes.
    void supply(const QString &name, const QByteArray &type, std::initializer_list<std::pair<const char *, QByteArray>> attributes)
    {
        // The type file is written first, then one file per attribute under the same supply
        // folder.
        write("class/power_supply/" + name + "/type", type);
        for (const auto &[key, value] : attributes)
            write("class/power_supply/" + name + "/" + key, value);
    }

private:
    // Owns the folder; paths from root() and path() are valid only while this object lives.
    QTemporaryDir dir_;
};

}  // namespace vesk::test
