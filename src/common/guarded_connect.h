#pragma once

// Window actions under the one guard (common/guard.h): every button, menu
// item, key and timer of a window is connected through GuardedConnect, so
// that what its handler throws is told in the window's own words and never
// unwinds through Qt's event loop.

#include <QObject>

#include <cstddef>
#include <functional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "common/guard.h"

namespace varnoth {

class UiServices;

// How a window tells a failed action: `action` is the caption of the button
// or menu item (empty for a timer or a key).
using ActionFailureWords =
    std::function<void(const std::string &action, const StepFailure &failure)>;

// Gives the actions of `window` and of everything inside it their own words.
void SetActionFailureWords(QObject *window, ActionFailureWords words);

// Where the actions of windows without words of their own are told: a
// message box "“ACTION”出错而中止：…" (title "错误") through `ui`. The program
// sets its own at start; tests set theirs.
void SetActionFailureUi(UiServices *ui);

// Runs one action of `context` (a window or a widget inside one) under the
// guard; `sender` names it. Returns false when it failed (and was told).
bool RunAction(QObject *context, const QObject *sender, const std::function<void()> &step);

namespace guard_detail {

template <class Fn, class Tuple, class Seq>
struct InvocableWith;
template <class Fn, class Tuple, std::size_t... I>
struct InvocableWith<Fn, Tuple, std::index_sequence<I...>>
    : std::is_invocable<Fn &, std::tuple_element_t<I, Tuple>...> {};

// Calls fn with as many of the signal's leading arguments as it takes, as
// Qt does for a slot with fewer parameters than its signal.
template <class Fn, class Tuple, std::size_t N = std::tuple_size_v<Tuple>>
void InvokeLeading(Fn &fn, Tuple &args) {
  if constexpr (InvocableWith<Fn, Tuple, std::make_index_sequence<N>>::value) {
    [&]<std::size_t... I>(std::index_sequence<I...>) { std::invoke(fn, std::get<I>(args)...); }
    (std::make_index_sequence<N>{});
  } else {
    static_assert(N > 0, "the slot cannot take the signal's arguments");
    InvokeLeading<Fn, Tuple, N - 1>(fn, args);
  }
}

// A member function bound to its object, callable with the arguments it takes.
template <class Object, class Member>
struct BoundMember {
  Object *object;
  Member member;
  template <class... A>
  auto operator()(A &&...a) const -> decltype(std::invoke(member, object, std::forward<A>(a)...)) {
    return std::invoke(member, object, std::forward<A>(a)...);
  }
};

template <class Args, class Fn>
struct GuardedSlot;
template <class... A, class Fn>
struct GuardedSlot<QtPrivate::List<A...>, Fn> {
  QObject *context;
  const QObject *sender;
  Fn fn;
  void operator()(A... a) {
    std::tuple<A...> args(std::forward<A>(a)...);
    RunAction(context, sender, [&] { InvokeLeading(fn, args); });
  }
};

}  // namespace guard_detail

// QObject::connect(sender, signal, context, slot), the slot run under the
// guard. `slot` is a function object or a member function of `context`.
template <class Sender, class Signal, class Context, class Slot>
QMetaObject::Connection GuardedConnect(const Sender *sender, Signal signal, Context *context,
                                       Slot slot) {
  using Args = typename QtPrivate::FunctionPointer<Signal>::Arguments;
  if constexpr (std::is_member_function_pointer_v<Slot>) {
    using Bound = guard_detail::BoundMember<Context, Slot>;
    return QObject::connect(
        sender, signal, context,
        guard_detail::GuardedSlot<Args, Bound>{context, sender, Bound{context, slot}});
  } else {
    return QObject::connect(
        sender, signal, context,
        guard_detail::GuardedSlot<Args, Slot>{context, sender, std::move(slot)});
  }
}

// The same without a context object: the slot lives as long as the sender.
template <class Sender, class Signal, class Slot>
QMetaObject::Connection GuardedConnect(const Sender *sender, Signal signal, Slot slot) {
  using Args = typename QtPrivate::FunctionPointer<Signal>::Arguments;
  return QObject::connect(sender, signal,
                          guard_detail::GuardedSlot<Args, Slot>{nullptr, sender, std::move(slot)});
}

// menu->addAction(text, context, slot), the slot run under the guard; the
// new action is returned. `menu` is a menu, a menu bar or a widget.
template <class Menu, class Context, class Slot>
auto AddGuardedAction(Menu *menu, const QString &text, Context *context, Slot slot) {
  auto *action = menu->addAction(text);
  using Action = std::remove_pointer_t<decltype(action)>;
  GuardedConnect(action, &Action::triggered, context, std::move(slot));
  return action;
}

// QTimer::singleShot(ms, context, step), the step run under the guard.
void GuardedSingleShot(int ms, QObject *context, std::function<void()> step);

}  // namespace varnoth
