// The Edit Polar dialog: one polar of the parameter set as a table of points
// with its three stall values, copied and pasted whole, drawn in the plot
// window, or filled from a computed airfoil polar. The model changes only on Ok.
#pragma once

#include "document.h"
#include "model_data.h"

#include <QDialog>

#include <cstdint>

class QAction;
class QLineEdit;
class QMenuBar;
class QPushButton;
class QTableWidget;
class TForm9;

class TForm8 : public QDialog {
public:
    explicit TForm8(QWidget* parent = nullptr, TModelData& model = ModelData);

    // The 0-based index of the polar to edit; set by the opener before showing.
    std::int32_t PolarIndex = 0;
    // The plot window this dialog draws into and closes; set by the creator.
    TForm9* Form9 = nullptr;
    // The aspect ratio the import extrapolates for.
    double ImportAspectRatio = 10;
    // The document whose listeners hear of Ok's change; none in a dialog
    // shown on its own.
    TDocument* Document = nullptr;

    // Handlers.
    void FormCreate();
    void FormShow();
    // Fills grid and edits from the polar PolarIndex.
    void ShowProfil();
    // After a cell's text changed: keeps one spare row at the end and
    // refreshes a visible plot.
    void StringGrid1SetEditText(int column, int row, const QString& value);
    // Stores grid and edits into the polar and closes with Ok. A cell that is
    // no number stops the storing there with an error box and still closes;
    // more than 50 filled rows are refused with a message, nothing stored and
    // the dialog left open.
    void OkBtnClick();
    // "Draw polar": the table into the plot, then the plot shown beside the
    // dialog; an unreadable table shows the error and no plot.
    void Button1Click();
    // Grid and edits into CopiedPolar; enables "Paste". Refuses like Ok.
    void Copy1Click();
    // CopiedPolar into grid and edits.
    void Paste1Click();
    // Asks for a polar file and fills grid and stall edits from its import;
    // the hysteresis edit keeps its value. Errors in an error box.
    void Importpolar1Click();
    // The grid's rows into the plot's PlotData (angles in radians). Raises
    // the conversion error of the first cell that is no number, or a
    // std::runtime_error for more than 50 filled rows; PlotData is then unchanged.
    void UpdatePlot();
    // On every close: the plot window closes too.
    void FormClose();

    // The grid in its own terms: row 0 and column 0 are the fixed headers,
    // point rows start at row 1, columns 1 to 4 are alpha, ca, cw, cm.
    int RowCount() const;
    void SetRowCount(int rows);
    QString Cells(int column, int row) const;
    void SetCells(int column, int row, const QString& text);

    QMenuBar* MainMenu1 = nullptr;
    QAction* Copy1 = nullptr;
    QAction* Paste1 = nullptr;
    QAction* Importpolar1 = nullptr;
    QTableWidget* StringGrid1 = nullptr;
    QLineEdit* Edit1 = nullptr;  // LowerStall
    QLineEdit* Edit2 = nullptr;  // UpperStall
    QLineEdit* Edit3 = nullptr;  // Hysteresis
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* Button1 = nullptr;

    Polar CopiedPolar;

    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    Polar* EditedPolar();
    bool RowIsEmpty(int row) const;
    int FilledRowCount() const;
    // Refuses a table longer than a polar: a message naming the limit.
    void CheckFilledRows() const;
    // The filled rows in order into p's columns, each cell stored as soon as
    // it is converted, so that a cell that is no number leaves the ones before
    // it stored; returns the number of points. RowCount is left to the caller.
    int ReadGrid(Polar& p) const;
    // Grid, RowCount and the three stall edits into p, in that order; stops at
    // the first value that is no number with what was read before it stored.
    void ReadPolar(Polar& p) const;
    // Rows, spare row and stall edits from p; hysteresis too unless told not to.
    void ShowPolar(const Polar& p, bool withHysteresis = true);
    // Follows an edit in a visible plot; a table that does not read leaves it.
    void RefreshPlot();
    void MoveRow(int from, int to);

    TModelData& FModel;
};
