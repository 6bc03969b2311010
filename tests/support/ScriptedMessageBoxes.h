#pragma once
// Answers message boxes from a script and records every box shown, for tests. Installed for the lifetime of
// the object; the presenter that was installed before comes back when it is destroyed.
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/msg/MessageBox.h"

namespace testsupport {

class ScriptedMessageBoxes {
public:
    ScriptedMessageBoxes();
    ~ScriptedMessageBoxes();
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;

    // Answers given in order to the next boxes; once the script runs out, each box takes its default answer.
    void Answer(std::initializer_list<int> answers);
    // Every box shown so far, in order (safe to call while other threads show boxes).
    std::vector<platform::MessageBoxRequest> Shown() const;

private:
    class Presenter;
    std::shared_ptr<Presenter> presenter_;
    std::shared_ptr<platform::MessageBoxPresenter> previous_;
};

} // namespace testsupport
