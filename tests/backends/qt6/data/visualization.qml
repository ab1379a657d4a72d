// A scene as a QML program writes it: the item with every property set, and what its
// signals brought.
import QtQuick
import ZembraFunctions

Item {
    width: 300
    height: 120

    property var views: []
    property int clicks: 0
    property var readBack: [vis.view, vis.bandCount, vis.foregroundColor, vis.backgroundColor, vis.frequencyScale]

    Visualization {
        id: vis
        objectName: "vis"
        anchors.fill: parent
        view: Visualization.Scope
        bandCount: 64
        foregroundColor: "#40c8ff"
        backgroundColor: "#101018"
        frequencyScale: Visualization.Linear
        onViewChanged: (view) => views = views.concat([view])
        onClicked: (button, position) => clicks++
    }
}
