/*
 * Swaps in a presenter that records each message box and answers it from a queue instead of
 * showing it. Boxes may come from other threads, so the queue and the record share one mutex.
 */
#include "support/ScriptedMessageBoxes.h"

namespace testsupport {

class ScriptedMessageBoxes::Presenter : public platform::MessageBoxPresenter {
public:
    int Show(const platform::MessageBoxRequest& request) override {
        std::lock_guard lock(mutex);
        shown.push_back(request);
        if (answers.empty()) {
            // The box is already recorded at this point, so unscripted ones show up in Shown too.
            return platform::DefaultAnswerOf(request.style);
        }
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    mutable std::mutex mutex;
    std::deque<int> answers;
    std::vector<platform::MessageBoxRequest> shown;
};

// presenter_ is declared before previous_ and so exists when it is installed; the call returns the
// one it replaces.
ScriptedMessageBoxes::ScriptedMessageBoxes()
    : presenter_(std::make_shared<Presenter>()), previous_(platform::SetMessageBoxPresenter(presenter_)) {}

ScriptedMessageBoxes::~ScriptedMessageBoxes() {
    platform::SetMessageBoxPresenter(previous_);
}

void ScriptedMessageBoxes::Answer(std::initializer_list<int> answers) {
    std::lock_guard lock(presenter_->mutex);
    presenter_->answers.insert(presenter_->answers.end(), answers);
}

std::vector<platform::MessageBoxRequest> ScriptedMessageBoxes::Shown() const {
    std::lock_guard lock(presenter_->mutex);
    return presenter_->shown;
}

} // namespace testsupport
