// What the dialogs that edit one record share: the window, Ok and Cancel,
// the Edit menu with Copy and Paste, and a table of fields that drives the
// building, filling and reading of their edits.
//
// A table lists the fields in the order the dialog fills and reads them. Ok
// reads them one by one and stores each value at once, so a text that is no
// number stops the reading there: the fields before it keep their new values,
// the rest their old ones, and the undo record pushed first restores them all.
#pragma once

#include "model_data.h"
#include "number_format.h"
#include "document.h"

#include <QAction>
#include <QDialog>
#include <QMargins>
#include <QLineEdit>
#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

class QAction;
class QGridLayout;
class QGroupBox;
class QLayout;
class QMenuBar;
class QPushButton;

enum class TFieldKind {
    Float,       // one edit, a floating-point number
    Integer,     // one edit, a whole number
    Vector,      // a group box of three edits, x, y and z, stored as typed
    UnitVector,  // the same, made unit length right after z is stored
};

// One row of a dialog's table: where a value lives in a record of type Rec
// and how its edit is labelled.
template <class Rec>
struct TField {
    const char* Label;  // UTF-8; for a vector the caption of its group box
    const char* Unit;   // the unit label after the edit (each row of a vector)
    TFieldKind Kind;
    double Rec::* FloatMember = nullptr;
    std::int32_t Rec::* IntegerMember = nullptr;
    Vector3d Rec::* VectorMember = nullptr;

    int EditCount() const { return Kind == TFieldKind::Vector || Kind == TFieldKind::UnitVector ? 3 : 1; }
};

template <class Rec>
constexpr TField<Rec> Float(const char* label, const char* unit, double Rec::* member)
{
    return {label, unit, TFieldKind::Float, member, nullptr, nullptr};
}

template <class Rec>
constexpr TField<Rec> Integer(const char* label, const char* unit, std::int32_t Rec::* member)
{
    return {label, unit, TFieldKind::Integer, nullptr, member, nullptr};
}

template <class Rec>
constexpr TField<Rec> Vector(const char* group, const char* unit, Vector3d Rec::* member)
{
    return {group, unit, TFieldKind::Vector, nullptr, nullptr, member};
}

template <class Rec>
constexpr TField<Rec> UnitVector(const char* group, const char* unit, Vector3d Rec::* member)
{
    return {group, unit, TFieldKind::UnitVector, nullptr, nullptr, member};
}

// The labels of a vector's three rows.
struct TCoordinateLabels {
    const char* X;
    const char* Y;
    const char* Z;
};
inline constexpr TCoordinateLabels EnglishCoordinates{"x-Coordinate:", "y-Coordinate:", "z-Coordinate:"};
inline constexpr TCoordinateLabels GermanCoordinates{"x-Koordinate:", "y-Koordinate:", "z-Koordinate:"};

// Builders of the controls, shared by every table.
namespace dialog_rows {
// Between a group box's frame and its rows.
inline const QMargins GroupMargins{4, 2, 4, 4};
// The first free row of grid.
int NextRow(const QGridLayout* grid);
// The narrowest an edit is made; each is widened to NumberEditWidth.
constexpr int EditWidth = 64;
// The width at which edit shows each of WidestNumberTexts whole in its font.
int NumberEditWidth(const QLineEdit* edit);
// The width at which a grid column shows each of WidestNumberTexts whole.
int NumberColumnWidth(QWidget* grid);
// Appends label, edit (design text "0") and unit label as the next row of grid; answers the edit.
QLineEdit* AddEditRow(QWidget* owner, QGridLayout* grid, const QString& label, const QString& unit,
                      int editWidth = EditWidth);
// Appends a group box of three coordinate rows spanning the grid's columns; answers the three edits.
std::vector<QLineEdit*> AddVectorGroup(QWidget* owner, QGridLayout* grid, const QString& caption,
                                       const TCoordinateLabels& labels, const QString& unit,
                                       int editWidth = EditWidth);
// A grid of label, edit and unit columns, as AddEditRow fills it.
QGridLayout* NewRowGrid();
// A group box of owner with the given caption around rows, set in by GroupMargins.
QGroupBox* NewGroup(QWidget* owner, const QString& caption, QLayout* rows);
// The layouts side by side, each kept at the top of its column.
QLayout* Columns(std::initializer_list<QLayout*> columns);
// The text of an edit as a number of the given kind; raises EConvertError.
double ReadFloat(const QLineEdit* edit);
std::int32_t ReadInteger(const QLineEdit* edit);
void Show(QLineEdit* edit, double value);
void Show(QLineEdit* edit, std::int32_t value);
}  // namespace dialog_rows

// The edits of a table's fields and the moves between them and a record.
template <class Rec>
class TFieldTable {
public:
    TFieldTable(std::span<const TField<Rec>> fields, const TCoordinateLabels& coordinates,
                int editWidth = dialog_rows::EditWidth)
        : FFields(fields), FCoordinates(coordinates), FEditWidth(editWidth)
    {
    }

    // Builds the controls of the next count fields of the table into grid, so
    // that the edits come into being, and are numbered, in reading order.
    void AddRows(QWidget* owner, QGridLayout* grid, int count)
    {
        for (int i = 0; i < count && FBuilt < FFields.size(); ++i) {
            const TField<Rec>& f = FFields[FBuilt++];
            FFirstEdit.push_back(static_cast<int>(FEdits.size()));
            if (f.EditCount() == 3) {
                for (QLineEdit* e : dialog_rows::AddVectorGroup(owner, grid, QString::fromUtf8(f.Label), FCoordinates,
                                                                QString::fromUtf8(f.Unit), FEditWidth))
                    FEdits.push_back(e);
            } else {
                FEdits.push_back(dialog_rows::AddEditRow(owner, grid, QString::fromUtf8(f.Label),
                                                         QString::fromUtf8(f.Unit), FEditWidth));
            }
            for (std::size_t n = static_cast<std::size_t>(FFirstEdit.back()); n < FEdits.size(); ++n)
                FEdits[n]->setObjectName(QStringLiteral("Edit%1").arg(n + 1));
        }
    }

    // Shows fields first .. first + count - 1 of r in their edits.
    void Fill(const Rec& r, std::size_t first, std::size_t count) const
    {
        for (std::size_t i = first; i < first + count && i < FFirstEdit.size(); ++i) {
            const TField<Rec>& f = FFields[i];
            QLineEdit* const* e = &FEdits[static_cast<std::size_t>(FFirstEdit[i])];
            switch (f.Kind) {
            case TFieldKind::Float: dialog_rows::Show(e[0], r.*f.FloatMember); break;
            case TFieldKind::Integer: dialog_rows::Show(e[0], r.*f.IntegerMember); break;
            case TFieldKind::Vector:
            case TFieldKind::UnitVector:
                dialog_rows::Show(e[0], (r.*f.VectorMember).x);
                dialog_rows::Show(e[1], (r.*f.VectorMember).y);
                dialog_rows::Show(e[2], (r.*f.VectorMember).z);
                break;
            }
        }
    }
    void Fill(const Rec& r) const { Fill(r, 0, FFields.size()); }

    // Reads fields first .. first + count - 1 into r, storing each value at
    // once; raises EConvertError at the first edit that holds no number.
    void Read(Rec& r, std::size_t first, std::size_t count) const
    {
        for (std::size_t i = first; i < first + count && i < FFirstEdit.size(); ++i) {
            const TField<Rec>& f = FFields[i];
            const QLineEdit* const* e = &FEdits[static_cast<std::size_t>(FFirstEdit[i])];
            switch (f.Kind) {
            case TFieldKind::Float: r.*f.FloatMember = dialog_rows::ReadFloat(e[0]); break;
            case TFieldKind::Integer: r.*f.IntegerMember = dialog_rows::ReadInteger(e[0]); break;
            case TFieldKind::Vector:
            case TFieldKind::UnitVector:
                (r.*f.VectorMember).x = dialog_rows::ReadFloat(e[0]);
                (r.*f.VectorMember).y = dialog_rows::ReadFloat(e[1]);
                (r.*f.VectorMember).z = dialog_rows::ReadFloat(e[2]);
                if (f.Kind == TFieldKind::UnitVector)
                    Normalize(r.*f.VectorMember);
                break;
            }
        }
    }
    void Read(Rec& r) const { Read(r, 0, FFields.size()); }

    // Edit n, counted from 1 as the controls are named; nullptr beyond the last.
    QLineEdit* Edit(int n) const
    {
        return n >= 1 && n <= static_cast<int>(FEdits.size()) ? FEdits[static_cast<std::size_t>(n - 1)] : nullptr;
    }

private:
    std::span<const TField<Rec>> FFields;
    TCoordinateLabels FCoordinates;
    int FEditWidth;
    std::size_t FBuilt = 0;
    std::vector<int> FFirstEdit;  // per field, its first edit in FEdits
    std::vector<QLineEdit*> FEdits;
};

// A modal dialog of the editor: single border, system menu only, centred on
// the desktop, filled each time it is shown, with Ok and Cancel and an
// optional Edit menu. Ok closes with Accepted also when its handler fails:
// the failure is shown in an error box first.
class TDialogForm : public QDialog {
public:
    // Fills the controls from the record the dialog edits (on every showing).
    virtual void FormActivate() = 0;
    // Reads the controls into the record; raises EConvertError at an edit
    // that holds no number, after storing the fields before it.
    virtual void OkBtnClick() = 0;
    // Reads the controls into the copy buffer and enables Paste; raises as Ok.
    virtual void Copy1Click() {}
    // Shows the copy buffer in the controls; the record is untouched until Ok.
    virtual void Paste1Click() {}

    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QMenuBar* MainMenu1 = nullptr;  // only with an Edit menu
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    // The document whose history Ok records in and whose listeners hear of
    // Ok's change; none in a dialog shown on its own.
    TDocument* Document = nullptr;

protected:
    TDialogForm(QWidget* parent, const QString& name, const QString& caption, bool editMenu);

    // Puts content above the Ok and Cancel row and fixes the window's size:
    // clientSize below the menu bar, or, when empty, what the content needs.
    // The controls are created by now; the tab order becomes their order of
    // creation, so the first edit is the first stop. A leading button stands
    // at the left end of the Ok and Cancel row.
    void FinishLayout(QLayout* content, QSize clientSize = {}, QPushButton* leading = nullptr);
    // The edit that has the focus, its text selected, when the dialog shows.
    QLineEdit* FirstEdit = nullptr;
    // What Ok changes, told to the document's listeners once Ok has run.
    virtual TChange OkChange() const = 0;
    // Records a change in the document's history (enables Undo, trims).
    void RecordUndo(UndoRecord record)
    {
        if (Document)
            Document->AddUndo(std::move(record));
    }

    void showEvent(QShowEvent* event) override;

private:
    // Runs a handler as the application's error handler would: a failure is
    // shown in an error box and goes no further.
    void Run(void (TDialogForm::*handler)());
};

// The dialogs that edit one element of a list: an index, and an undo record
// of the element pushed by Ok before anything is read.
class TElementForm : public TDialogForm {
public:
    // The 0-based index of the element to edit, set by the opener.
    std::int32_t ElementIndex = 0;

    ElementKind Kind() const { return FKind; }

protected:
    TChange OkChange() const override { return TChange::Element(FKind, ElementIndex); }

    TElementForm(QWidget* parent, const QString& name, const QString& caption, bool editMenu, ElementKind kind)
        : TDialogForm(parent, name, caption, editMenu), FKind(kind)
    {
    }

private:
    ElementKind FKind;
};

// An element dialog driven by its table: FormActivate fills the table from
// the element, Ok pushes the undo record and reads the table into it, Copy
// and Paste move the table through CopyBuffer.
template <class Rec>
class TElementDialog : public TElementForm {
public:
    void FormActivate() override
    {
        if (const Rec* e = Element())
            FillControls(*e);
    }

    void OkBtnClick() override
    {
        Rec* e = Element();
        if (!e)
            return;
        RecordUndo(UndoRecord(UndoEdit, Kind(), ElementIndex, *e));
        ReadControls(*e);
    }

    void Copy1Click() override
    {
        ReadControls(CopyBuffer);
        if (Paste1)
            Paste1->setEnabled(true);
    }

    void Paste1Click() override { FillControls(CopyBuffer); }

    // Edit n, counted from 1.
    QLineEdit* Edit(int n) const { return Fields.Edit(n); }

protected:
    template <std::size_t N>
    TElementDialog(QWidget* parent, TModelData& model, Rec (TModelData::*list)[N], ElementKind kind,
                   const QString& name, const QString& caption, bool editMenu, std::span<const TField<Rec>> fields,
                   const TCoordinateLabels& coordinates = EnglishCoordinates, int editWidth = dialog_rows::EditWidth)
        : TElementForm(parent, name, caption, editMenu, kind), Fields(fields, coordinates, editWidth),
          FList(model.*list)
    {
    }

    // The element at ElementIndex, or nullptr when the index lies outside the list.
    Rec* Element()
    {
        if (ElementIndex < 0 || static_cast<std::size_t>(ElementIndex) >= FList.size())
            return nullptr;
        return &FList[static_cast<std::size_t>(ElementIndex)];
    }

    // What FormActivate and Paste show, and what Ok and Copy read.
    virtual void FillControls(const Rec& r) { Fields.Fill(r); }
    virtual void ReadControls(Rec& r) { Fields.Read(r); }

    // One record of the kind, filled only by Copy, kept for the whole run.
    Rec CopyBuffer{};
    TFieldTable<Rec> Fields;

private:
    std::span<Rec> FList;
};
