// Files dropped on the window.
#pragma once

#include <QString>
#include <QStringList>

// paths: the dropped paths as the toolkit listed them. Opens the first, whole, as a map
// file when its extension is "ZIRF-MAP", otherwise as a picture.
void OpenDroppedFiles(const QStringList &paths);

// The same for the paths as one text, separated by the character with code 10.
void OpenDroppedFile(const QString &files);

// The first path of such a text: up to its first character with code 10, or all of it.
QString FirstDroppedPath(const QString &files);
