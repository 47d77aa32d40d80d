// A UI header: Qt Widgets is its business.
#pragma once

#include <QWidget>
