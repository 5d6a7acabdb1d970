/*
 * Shows the twelve-row high-score table in a modal dialog and enters a finished game's score into
 * it. The dialog reads the table from the settings store when built, keeps it in table_ and copies
 * it to its labels; the reset button empties the stored table after a yes/no question.
 * check_if_high_score builds a dialog only to read the table, writes the new row straight to the
 * store, then has the dialog reload and show what was stored.
 */
#include "game/frmhighscores_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <exception>
#include <string>

#include "cad/automation/session.h"
#include "common/guarded_connect.h"
#include "common/settings.h"
#include "game/frmgametable_window.h"
#include "game/game_widgets.h"

namespace varnoth::game {

namespace {

// The std::string texts are taken as UTF-8.
QString Q(const std::string &s) { return QString::fromStdString(s); }

}  // namespace

frmHighScores::frmHighScores(Session &session, QWidget *parent)
    : QDialog(parent), session_(session) {
  setWindowTitle("排名");
  setModal(true);
  // Grid rows: 0 the headings, 1 a rule, 2 to 13 the twelve score rows, 14 a rule, 15 the buttons.
  auto *grid = new QGridLayout(this);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);
  grid->addWidget(new QLabel("Player:", this), 0, 0);
  grid->addWidget(new QLabel("Level:", this), 0, 1);
  grid->addWidget(new QLabel("Score:", this), 0, 2);
  grid->addWidget(Rule(this), 1, 0, 1, 3);
  for (int i = 0; i < 12; ++i) {
    lblName[i] = new QLabel(this);
    lblLevel[i] = new QLabel(this);
    lblScore[i] = new QLabel(this);
    lblName[i]->setFixedWidth(152);
    lblLevel[i]->setFixedWidth(93);
    lblScore[i]->setFixedWidth(74);
    grid->addWidget(lblName[i], 2 + i, 0);
    grid->addWidget(lblLevel[i], 2 + i, 1);
    grid->addWidget(lblScore[i], 2 + i, 2);
  }
  grid->addWidget(Rule(this), 14, 0, 1, 3);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  auto *cmdOK = new QPushButton("确定", this);
  auto *cmdReset = new QPushButton("清除", this);
  cmdOK->setDefault(true);
  buttons->addWidget(cmdOK);
  buttons->addWidget(cmdReset);
  buttons->addStretch();
  grid->addLayout(buttons, 15, 0, 1, 3);
  GuardedConnect(cmdOK, &QPushButton::clicked, this, &QDialog::accept);
  GuardedConnect(cmdReset, &QPushButton::clicked, this, [this] { cmdReset_Click(); });
  LoadScores();
}

void frmHighScores::showTable() {
  for (int i = 0; i < 12; ++i) {
    lblName[i]->setText(Q(table_[i].name));
    lblScore[i]->setText(Q(table_[i].score));
    lblLevel[i]->setText(Q(table_[i].level));
  }
}

void frmHighScores::LoadScores() {
  try {
    // Qualified so that it reaches the free function and not this member of the same name;
    // SaveScores does the same.
    table_ = game::LoadScores(session_.settings.store());
  } catch (const std::exception &) {
    table_ = {};  // an unreadable settings file shows an empty table
  }
  showTable();
}

void frmHighScores::SaveScores() {
  try {
    game::SaveScores(session_.settings.store(), table_);
  } catch (const std::exception &e) {
    session_.ui.messageBox(std::string("排名未能保存：") + e.what(), kGameMessageTitle,
                           MsgIcon::Exclamation);
  }
}

void frmHighScores::ResetScores() {
  // Any answer but Yes leaves both the store and table_ as they were.
  if (session_.ui.messageBox("Are you sure?", "Reset", MsgIcon::None, MsgButtons::YesNo,
                             MsgDefault::Second) != MsgResult::Yes)
    return;
  // The store gets the empty table while table_ gets its old rows back, so the shown table only
  // changes once it is reloaded.
  HighScoreTable keep = table_;
  table_ = {};
  SaveScores();
  table_ = keep;  // the labels are not touched
}

void frmHighScores::cmdReset_Click() {
  ResetScores();
  // Reloads from the store, which after a confirmed reset holds empty rows and otherwise the old
  // ones, then writes that back.
  LoadScores();
  SaveScores();
}

bool check_if_high_score(Session &session, int score, int level, QWidget *owner) {
  frmHighScores window(session, owner);
  // The constructor has already loaded the stored table, so a copy of it is all this needs.
  HighScoreTable table = window.table();
  auto rank = InsertionRank(table, score);
  if (!rank) return false;
  // Example: with stored scores 900, 500, 300, a score of 500 gets rank 1; rows 1 to 10 move down
  // one and the old row 11 is dropped.
  ShiftScoresDown(table, *rank);
  table[*rank].score = std::to_string(score);
  auto name = session.ui.inputBox("获得分数！\r\n请输入你的大名:", kGameMessageTitle);
  // A cancelled input box leaves the name empty.
  table[*rank].name = name.value_or("");
  table[*rank].level = std::to_string(level);
  try {
    game::SaveScores(session.settings.store(), table);
  } catch (const std::exception &e) {
    session.ui.messageBox(std::string("排名未能保存：") + e.what(), kGameMessageTitle,
                          MsgIcon::Exclamation);
  }
  // Reloading shows what the store really holds; after a failed save that is the old table, and
  // true is still returned.
  window.LoadScores();
  window.exec();
  return true;
}

}  // namespace varnoth::game
