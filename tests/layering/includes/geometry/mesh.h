// A model header that must not be: it includes Qt Gui and Widgets headers.
#pragma once

#include <QImage>
#include <QString>
#include <QtWidgets/QWidget>
#include <vector>
