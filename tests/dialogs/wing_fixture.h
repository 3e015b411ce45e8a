// A wing dialog with its grid on a parameter set of its own, the modal seam
// scripted and a document of its own recording the undo steps.
#pragma once

#include "edit_elements_grid.h"
#include "number_format.h"
#include "scripted_modal.h"
#include "document.h"
#include "wing_dialog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

struct StripValues {
    double start;
    double chord;
    double flapChord = 0;
    double maxDeflection = 0;
    std::uint8_t channel = 0;
};

class WingDialogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetDecimalSeparator(u'.');
        model->WingCount = 2;
        SetInsertDefaults(model->Wings[0]);
        SetInsertDefaults(model->Wings[1]);
        InitNewProfil(*model);
        form = std::make_unique<TForm3>(nullptr, *model);
        grid = new TForm12(*form, form.get());
        form->Form12 = grid;
        form->Document = &document;
        form->EditPolar = [this](std::int32_t index) { polarsEdited.push_back(index); };
    }

    void TearDown() override
    {
        form.reset();
        SetDecimalSeparator(QChar());
    }

    Wing& W(int i = 0) { return model->Wings[i]; }

    // Makes wing i editable with the given strips.
    void SetStrips(int i, const std::vector<StripValues>& strips)
    {
        Wing& w = W(i);
        w.AutoElements = false;
        w.ElementCount = static_cast<std::int32_t>(strips.size());
        for (std::size_t k = 0; k < strips.size(); ++k) {
            WingElement& e = w.Elements[k];
            e.RelativeStart = strips[k].start;
            e.Chord = strips[k].chord;
            e.FlapChord = strips[k].flapChord;
            e.MaxDeflection = strips[k].maxDeflection;
            e.Channel = strips[k].channel;
            e.AngleOfAttack = 1.5;
        }
    }

    // Shows the dialog on wing index, as the main window does.
    void Open(int index = 0)
    {
        form->ElementIndex = index;
        form->show();
    }

    bool SameBytes(const Wing& a, const Wing& b) { return std::memcmp(&a, &b, sizeof(Wing)) == 0; }

    std::unique_ptr<TModelData> model = std::make_unique<TModelData>();
    TScriptedModal modal;
    TDocument document{*model};
    TUndoHistory& history = document.UndoHistory;
    std::vector<std::int32_t> polarsEdited;
    std::unique_ptr<TForm3> form;
    TForm12* grid = nullptr;
};
