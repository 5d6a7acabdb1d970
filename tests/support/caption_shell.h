#pragma once

// A main window for the tests that records the captions set on it.

#include <string>
#include <vector>

#include "cad/automation/session.h"

namespace varnoth::test {

struct CaptionShell : ShellWindow {
  std::string title = "主窗口";
  std::vector<std::string> shown;
  void showMainWindow() override {}
  void hideMainWindow() override {}
  void showHintPanel(bool) override {}
  std::string caption() const override { return title; }
  void setCaption(const std::string &c) override {
    title = c;
    shown.push_back(c);
  }
  void bringToFront() override {}
  void popupMenu(const std::string &) override {}
  void refreshCaptions() override {}
};

}  // namespace varnoth::test
