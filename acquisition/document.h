// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit-free half of the document/view pattern: a document keeps its attached views
// and tells them about changes with an update hint. The windowing layer builds its frames and
// view widgets on top of these; the acquisition core only ever sees these interfaces.
#ifndef TRAXIS_ACQUISITION_DOCUMENT_H
#define TRAXIS_ACQUISITION_DOCUMENT_H

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// Update hints passed to UpdateAllViews.
enum ViewHint : int16_t {
    HINT_REDRAW = 0,
    HINT_SWEEP_START = 1,
    HINT_SWEEP_COMPLETE = 2,
    HINT_NEW_SAMPLES = 3,
    HINT_LOCATION = 4,
};

class CDocument;

// Anything that shows a document and wants its update hints.
class DocView {
public:
    virtual ~DocView() = default;
    virtual void OnUpdate(DocView *sender, int16_t hint) = 0;
};

class CDocument {
public:
    virtual ~CDocument() = default;

    // A fresh, empty document (File New). False refuses it.
    virtual bool OnNewDocument() { return true; }
    // Fill the document from a file. False with a one-line `error` leaves it unusable.
    virtual bool OnOpenDocument(const std::string &path, std::string &error)
    {
        (void)path;
        error.clear();
        return true;
    }

    void AddView(DocView *view)
    {
        if (std::find(views_.begin(), views_.end(), view) == views_.end())
            views_.push_back(view);
    }
    void RemoveView(DocView *view) { std::erase(views_, view); }
    const std::vector<DocView *> &Views() const { return views_; }

    // Every attached view except `sender` gets OnUpdate(sender, hint). A view may detach
    // itself (or others) while being updated, so iterate over a snapshot.
    void UpdateAllViews(DocView *sender, int16_t hint)
    {
        const std::vector<DocView *> snapshot = views_;
        for (DocView *v : snapshot)
            if (v != sender && std::find(views_.begin(), views_.end(), v) != views_.end())
                v->OnUpdate(sender, hint);
    }

    const std::string &GetTitle() const { return title_; }
    void SetTitle(const std::string &title) { title_ = title; }
    const std::string &GetPathName() const { return pathName_; }
    void SetPathName(const std::string &path) { pathName_ = path; }

private:
    std::vector<DocView *> views_;
    std::string title_;
    std::string pathName_;
};

#endif
