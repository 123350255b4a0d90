#pragma once
class QApplication;

// Look shared by both programs: style, font and the desktop entry they belong to.
void SetUpApplication(QApplication& app, const char* desktopFileName);
