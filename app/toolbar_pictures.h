// The small pictures of the toolbar buttons, drawn by the program itself.
#pragma once

#include <QIcon>

enum class TToolbarPicture { None, New, Open, Save, Undo, ZoomIn, ZoomOut, SideView, TopView, FrontView, MainData };

QIcon ToolbarPicture(TToolbarPicture picture);
