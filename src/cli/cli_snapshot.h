#pragma once
#include <QStringList>

// tarvix-cli snapshot, compare and restore (cli_snapshot.cpp).
int RunSnapshotCommand(const QStringList& args);
int RunCompareCommand(const QStringList& args);
int RunRestoreCommand(const QStringList& args);
