#pragma once

namespace pdfw {

// Where the progress steps of the page table fall: one step per page for
// up to 8 pages, otherwise about one per eighth of the pages.
class PageProgress {
public:
    explicit PageProgress(int pageCount) noexcept : step_(pageCount / 8.0), threshold_(step_) { }

    // Whether a step falls after page i (1-based, called in page order).
    bool stepAfter(int page) noexcept
    {
        if (step_ > 1 && page < static_cast<int>(threshold_))
            return false;
        threshold_ += step_;
        return true;
    }

private:
    double step_;
    double threshold_;
};

}  // namespace pdfw
