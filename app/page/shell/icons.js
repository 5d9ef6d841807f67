// The suite's command icons: one outline drawing per command name, for ribbons and menus.
// A plain script (not a module) so that every page of the suite can load it with a script
// element; it publishes one object as both `Icons` and `ShellIcons`, because another icon
// library may take `Icons` later and the context menu must still find this set.
//
// Every drawing uses a 24-unit view box drawn at 16 pixels, no fill and a 2-unit round stroke in
// the current text colour, so an icon follows the text around it in both themes. Parts may
// thin or thicken the stroke, dash it, fill a dot in the current colour or shade an area; only
// the colour bars of shapeFill and shapeOutline carry a colour, which an application repaints.
(function (root) {
  "use strict";

  const path = (d, extra = "") => `<path d="${d}"${extra}/>`;
  const circle = (cx, cy, r, extra = "") => `<circle cx="${cx}" cy="${cy}" r="${r}"${extra}/>`;
  const rect = (x, y, w, h, rx = 0, extra = "") =>
    `<rect x="${x}" y="${y}" width="${w}" height="${h}"${rx ? ` rx="${rx}"` : ""}${extra}/>`;
  const SOLID = ' fill="currentColor" stroke="none"';
  const SHADE = ' fill="currentColor" fill-opacity="0.2"';
  const THIN = ' stroke-width="1.5"';
  const THICK = ' stroke-width="3"';
  const DASH = ' stroke-dasharray="2 3"';
  const dot = (cx, cy, r = 1.25) => circle(cx, cy, r, SOLID);
  // The one fixed colour of the set: a placeholder until the application paints the choice.
  const colourBar = () => `<rect x="3" y="20" width="18" height="3" rx="1" fill="#d93025" stroke="none" data-colour-bar="true"/>`;

  // Shapes that many drawings share.
  const DOC = "M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8zM14 3v5h5";
  const FOLDER = "M3 7V6a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v10a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z";
  const MIC = "M10 3a3 3 0 0 1 3 3v5a3 3 0 0 1-6 0V6a3 3 0 0 1 3-3zM4 11a6 6 0 0 0 12 0M10 17v4";
  const PERSON = circle(9, 8, 4) + path("M2 21a7 7 0 0 1 14 0");
  const BUBBLE = "M21 12a8 8 0 0 1-12 7l-5 1 1-4.5A8 8 0 1 1 21 12z";
  const TRASH = "M4 7h16M6 7l1 13h10l1-13M9 7V4h6v3";
  const CLIP = "M9 3h6v3H9zM15 4.5h2a2 2 0 0 1 2 2V19a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6.5a2 2 0 0 1 2-2h2";
  const HEADING = "M4 5v14M12 5v14M4 12h8";
  const FUNNEL = "M3 5h14l-5.5 6.5v5L8 18v-6.5z";
  const PICTURE = (x) => rect(x, 7, 12, 10, 1) + path(`M${x} 14l3-3 4 4`);
  const SLIDE = rect(3, 4, 18, 13, 2) + path("M8 21h8");

  const NAMES = (
    "cut copy paste more bold italic underline strike painter clear alignLeft alignCenter alignRight justify "
    + "indentMore indentLess bullets numbering lineHeight newSlide duplicate trash image text link table chart "
    + "shape elements front back up down chevronDown fileNew fileOpen closeFile folderOpen fileImport "
    + "folderExport filePdf filePptx recents playFromStart playFromHere presenterView rehearse narrationAdd "
    + "narrationRecord narrationStop narrationTime narrationRemove clearTimings stream streamStop join "
    + "facilitatorAdd facilitatorEdit facilitatorRemove styleTitle heading1 heading2 heading3 body quote "
    + "codeBlock superscript subscript firstLine altText pageBreak pageSetup margins orientation columns header "
    + "footer pageNumber footnote ruler spacing hr find replace wordCount zoomIn zoomOut pan zoomLayer "
    + "fullExtent mapHome map identify select clearSelection print theme open newDoc exportPdf toc tocPage "
    + "citation bibliography footnoteMark endnote present save undo redo refresh check external restore star "
    + "markRead markUnread tag folder attach rename colour deleteForever emptyTrash selectAll pastePlain "
    + "hideRows fillDown rowAbove rowBelow columnLeft tableAdd columnRight deleteRow deleteColumn cellMerge "
    + "cellSplit rowHeader sortAsc sortDesc sum fx filter fillColour textColour percent currency decimalMore "
    + "decimalLess freeze headings gridlines formulaBar sheetAdd csvExport xlsxExport goToEnd commentAdd "
    + "trackChanges rejectChange acceptAll rejectAll comments average countHash minimum maximum fnMath "
    + "fnLogical fnText fnDate recalcSheet recalcBook help borders valignTop valignMiddle valignBottom wrapText "
    + "mergeCentre commaStyle sortFilter filterClear filterOptions dropdownList chartTypes layout resetSlide "
    + "fontGrow fontShrink shapes arrange pictureAlignLeft pictureAlignCenter pictureAlignRight pictureEarlier "
    + "pictureLater pictureDelete tableDelete keepTogether keepWithNext oddEvenPages marginGuides ribbonBottom "
    + "spelling language acceptChange commentPrevious commentNext changePrevious changeNext commentDelete "
    + "showFinal objLeft objCentre objRight objTop objMiddle objBottom distributeH distributeV groupObjects "
    + "ungroupObjects bringForward sendBackward rotateLeft rotateRight flipHorizontal flipVertical lockAspect "
    + "selectionPane shapeFill shapeOutline section pageFirst pagePrevious pageNext pageLast locationBack "
    + "locationForward hand selectAnnotation fitPage fitWidth actualSize thumbnails bookmark highlighter pen "
    + "eraser textBox line arrow rectangle ellipse opacity lineWidth singlePage twoPages pagedScroll "
    + "continuousScroll readingMode fullScreen dimPage formFields fieldPrevious fieldNext requiredCheck sign "
    + "signatures certificate"
  ).split(" ");

  const BODIES = {
    cut: circle(6, 18, 3) + circle(18, 18, 3) + path("M8 15.8L18 3M16 15.8L6 3"),
    copy: rect(8, 8, 12, 12, 2) + path("M16 8V6a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v8a2 2 0 0 0 2 2h2"),
    paste: path(CLIP),
    more: dot(5, 12, 1.75) + dot(12, 12, 1.75) + dot(19, 12, 1.75),
    bold: path("M7 4h6a4 4 0 0 1 0 8H7zM7 12h7a4 4 0 0 1 0 8H7z"),
    italic: path("M10 4h8M6 20h8M14 4l-4 16"),
    underline: path("M7 4v7a5 5 0 0 0 10 0V4M5 21h14"),
    strike: path("M4 12h16M16 7a4 3 0 0 0-4-2c-2.5 0-4 1.3-4 3 0 1.5 1 2.5 4 4M8 17a4 3 0 0 0 4 2c2.5 0 4-1.3 4-3"),
    painter: rect(4, 3, 14, 6, 1) + path("M18 6h2v5h-8v3") + rect(10, 14, 4, 7, 1),
    clear: path("M6 4h12M12 4l-4 16M15 15l5 5M20 15l-5 5"),
    alignLeft: path("M4 6h16M4 10h10M4 14h16M4 18h10"),
    alignCenter: path("M4 6h16M7 10h10M4 14h16M7 18h10"),
    alignRight: path("M4 6h16M10 10h10M4 14h16M10 18h10"),
    justify: path("M4 6h16M4 10h16M4 14h16M4 18h16"),
    indentMore: path("M10 6h10M10 12h10M10 18h10M4 9l3 3-3 3"),
    indentLess: path("M10 6h10M10 12h10M10 18h10M7 9l-3 3 3 3"),
    bullets: dot(5, 6) + dot(5, 12) + dot(5, 18) + path("M9 6h11M9 12h11M9 18h11"),
    numbering: path("M10 6h10M10 12h10M10 18h10") + path("M4 4.5l1.5-1V9M4 14.5a1.5 1.5 0 0 1 3 0c0 1-3 2.5-3 3.5h3", THIN),
    lineHeight: path("M11 6h9M11 12h9M11 18h9M6 4v16M3.5 6.5 6 4l2.5 2.5M3.5 17.5 6 20l2.5-2.5"),
    newSlide: SLIDE + path("M12 7.5v6M9 10.5h6"),
    duplicate: rect(8, 8, 12, 12, 2) + path("M4 16V6a2 2 0 0 1 2-2h10M14 11v6M11 14h6"),
    trash: path(TRASH + "M10 11v6M14 11v6"),
    image: rect(3, 4, 18, 16, 2) + circle(9, 10, 2) + path("M21 16l-5-5-9 9"),
    text: path("M5 6V4h14v2M12 4v16M9 20h6"),
    link: path("M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1 1M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"),
    table: rect(3, 4, 18, 16, 2) + path("M3 10h18M3 15h18M9 4v16M15 4v16"),
    chart: path("M4 4v16h16M8 16v-4M12 16V8M16 16V9"),
    shape: circle(9, 9, 5) + rect(11, 11, 9, 9, 1, SHADE),
    elements: path("M4 4h6v6H4zM14 4h6v6h-6zM4 14h6v6H4z") + circle(17, 17, 3),
    front: rect(4, 4, 11, 11, 1, DASH) + rect(9, 9, 11, 11, 1, SHADE),
    back: rect(4, 4, 11, 11, 1, SHADE) + rect(9, 9, 11, 11, 1, DASH),
    up: path("M12 19V5M6 11l6-6 6 6"),
    down: path("M12 5v14M6 13l6 6 6-6"),
    chevronDown: path("M6 9l6 6 6-6"),
    fileNew: path(DOC + "M12 11v6M9 14h6"),
    fileOpen: path(DOC + "M9 15l3-3 3 3M12 12v6"),
    closeFile: path(DOC + "M9.5 12.5l5 5M14.5 12.5l-5 5"),
    folderOpen: path("M3 19V6a2 2 0 0 1 2-2h4l2 2h6a2 2 0 0 1 2 2v2M3 19l3-8h16l-3 8z"),
    fileImport: path("M14 3H7a2 2 0 0 0-2 2v4M5 17v2a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8zM14 3v5h5M2 13h9M8 10l3 3-3 3"),
    folderExport: path(FOLDER + "M10 13h7M14 10l3 3-3 3"),
    filePdf: path(DOC) + path("M8 17v-4h1.5a1.5 1.5 0 0 1 0 3H8M13 13v4h1a2 2 0 0 0 2-2v0a2 2 0 0 0-2-2z", THIN),
    filePptx: path(DOC) + circle(12, 15, 3) + path("M12 12v3h3", THIN),
    recents: circle(12, 12, 9) + path("M12 7v5l3 2"),
    playFromStart: path("M5 4v16M9 4l11 8-11 8z"),
    playFromHere: dot(4, 12, 1.5) + path("M8 5l11 7-11 7z"),
    presenterView: rect(2, 4, 14, 10, 1) + path("M9 14v3M6 20h6M16 16a3 3 0 0 1 6 0") + circle(19, 10, 2),
    rehearse: circle(12, 13, 8) + path("M12 2v3M10 2h4M10 10l5 3-5 3z"),
    narrationAdd: path(MIC + "M19 3v6M16 6h6"),
    narrationRecord: path(MIC) + dot(19, 5, 2.5),
    narrationStop: path(MIC) + rect(16, 3, 6, 6, 1, SOLID),
    narrationTime: path(MIC) + circle(18, 17, 4) + path("M18 15v2l1 1", THIN),
    narrationRemove: path(MIC + "M16 6h6"),
    clearTimings: circle(12, 12, 9) + path("M12 7v5l3 2M4 4l16 16"),
    stream: dot(12, 12, 2) + path("M8 8a6 6 0 0 0 0 8M16 8a6 6 0 0 1 0 8M5 5a10 10 0 0 0 0 14M19 5a10 10 0 0 1 0 14"),
    streamStop: circle(12, 12, 2) + path("M8 8a6 6 0 0 0 0 8M16 8a6 6 0 0 1 0 8M3 3l18 18"),
    join: path("M15 3h4a2 2 0 0 1 2 2v14a2 2 0 0 1-2 2h-4M10 17l5-5-5-5M15 12H3"),
    facilitatorAdd: PERSON + path("M19 8v6M16 11h6"),
    facilitatorEdit: PERSON + path("M16 21v-2l5-5 2 2-5 5z"),
    facilitatorRemove: PERSON + path("M16 11h6"),
    styleTitle: path("M4 7V4h16v3M12 4v12") + path("M5 20h14", THICK),
    heading1: path(HEADING + "M17 10l2-1v10"),
    heading2: path(HEADING + "M16 11a2 2 0 0 1 4 0c0 2-4 4-4 8h4"),
    heading3: path(HEADING + "M16 9h4l-2 4a2.5 2.5 0 1 1-2 4.5"),
    body: path("M4 6h16M4 10h16M4 14h16M4 18h9"),
    quote: path("M4 11h5v6H4zM4 11c0-3 1.5-5 4-6M13 11h5v6h-5zM13 11c0-3 1.5-5 4-6"),
    codeBlock: rect(3, 4, 18, 16, 2) + path("M9 10l-2 2 2 2M15 10l2 2-2 2M13 9l-2 6"),
    superscript: path("M4 7l8 10M12 7l-8 10") + path("M16 7a2 2 0 0 1 4 0c0 1.5-4 3-4 5h4", THIN),
    subscript: path("M4 5l8 10M12 5l-8 10") + path("M16 16a2 2 0 0 1 4 0c0 1.5-4 3-4 5h4", THIN),
    firstLine: path("M9 5h11M4 10h16M4 15h16M4 20h12"),
    altText: rect(3, 4, 18, 16, 2) + path("M7 15l2-6 2 6M7.7 13h2.6M14 9v6h3", THIN),
    pageBreak: path("M6 3v5h12V3M6 21v-5h12v5M3 12h3M10 12h4M18 12h3"),
    pageSetup: rect(5, 3, 14, 18, 2) + circle(12, 12, 3) + path("M12 7v2M12 15v2M7 12h2M15 12h2", THIN),
    margins: rect(4, 3, 16, 18, 2) + rect(8, 7, 8, 10, 0, DASH),
    orientation: rect(4, 3, 10, 14, 1.5) + rect(8, 12, 13, 9, 1.5, SHADE),
    columns: path("M4 5h6M4 9h6M4 13h6M4 17h6M14 5h6M14 9h6M14 13h6M14 17h6"),
    header: rect(4, 3, 16, 18, 2) + rect(4, 3, 16, 5, 0, SHADE) + path("M4 8h16"),
    footer: rect(4, 3, 16, 18, 2) + rect(4, 16, 16, 5, 0, SHADE) + path("M4 16h16"),
    pageNumber: rect(5, 3, 14, 18, 2) + path("M11 15l1.5-1v5") + path("M9 7h6M9 10h6", THIN),
    footnote: path("M4 6h16M4 10h16M4 14h10M16 12l2-1v5") + path("M4 19h6", THIN),
    ruler: rect(2, 8, 20, 8, 1) + path("M6 8v3M10 8v4M14 8v3M18 8v4"),
    spacing: path("M4 4h16M4 20h16M12 7v10M9 10l3-3 3 3M9 14l3 3 3-3"),
    hr: path("M3 12h18") + path("M7 7h10M7 17h10", THIN),
    find: circle(11, 11, 6) + path("M20 20l-4.5-4.5"),
    replace: path("M4 5h8M4 10h5") + circle(15, 15, 4) + path("M21 21l-3-3"),
    wordCount: path("M4 6h8M4 11h6M4 16h4") + path("M16 8l-1 12M20 8l-1 12M14 12h8M13 16h8", THIN),
    zoomIn: circle(11, 11, 7) + path("M21 21l-5-5M11 8v6M8 11h6"),
    zoomOut: circle(11, 11, 7) + path("M21 21l-5-5M8 11h6"),
    pan: path("M12 2v20M2 12h20M9 5l3-3 3 3M9 19l3 3 3-3M5 9l-3 3 3 3M19 9l3 3-3 3"),
    zoomLayer: circle(11, 11, 7) + path("M21 21l-5-5") + rect(8, 8, 6, 6, 0, SHADE),
    fullExtent: circle(12, 12, 3) + path("M3 8V3h5M16 3h5v5M21 16v5h-5M8 21H3v-5"),
    mapHome: path("M3 11l9-8 9 8M5 9v12h14V9M10 21v-6h4v6"),
    map: path("M9 4L3 6v14l6-2 6 2 6-2V4l-6 2-6-2zM9 4v14M15 6v14"),
    identify: circle(12, 12, 9) + path("M12 11v6") + dot(12, 7.5),
    select: path("M5 3l14 7-6 2-2 6z"),
    clearSelection: path("M4 3l10 5-4.5 1.5L8 14zM15 15l6 6M21 15l-6 6"),
    print: path("M7 9V3h10v6") + rect(3, 9, 18, 8, 2) + rect(7, 14, 10, 7),
    theme: path("M12 3a9 9 0 1 0 0 18c1.5 0 2-1 2-2s-1-2 0-3h3a4 4 0 0 0 4-4c0-5-4-9-9-9z")
      + dot(8, 10) + dot(12, 7) + dot(16, 10),
    open: rect(4, 4, 16, 16, 2) + path("M9 15l6-6M10 9h5v5"),
    newDoc: path("M13 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h5M13 3l6 6v3M13 3v6h6M18 15v6M15 18h6"),
    exportPdf: path("M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h4M14 3v5h5v3M14 17h7M18 14l3 3-3 3") + path("M8 12h4", THIN),
    toc: path("M4 6h9M17 6h3M6 11h7M17 11h3M6 16h7M17 16h3"),
    tocPage: rect(5, 3, 14, 18, 2) + path("M8 8h5M15 8h1M9 12h4M15 12h1M9 16h4M15 16h1", THIN),
    citation: path("M4 5a2 2 0 0 1 2-2h12v18H6a2 2 0 0 1-2-2z") + path("M8 9h3v3H8zM13 9h3v3h-3z", THIN),
    bibliography: path("M3 4h4v16H3zM9 4h4v16H9zM15 5l4-1 3 15.5-4 1z"),
    footnoteMark: path("M4 10h8M4 14h8M4 18h16M18 3v6M15.4 4.5l5.2 3M20.6 4.5l-5.2 3"),
    endnote: path("M4 4h16M4 8h16M4 12h16M4 16h6") + path("M4 20h12", THIN),
    present: rect(3, 3, 18, 12, 1) + path("M12 15v4M8 21l4-2 4 2M10 7l4 2-4 2z"),
    save: path("M5 3h11l5 5v11a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2zM7 3v5h8V3") + rect(7, 13, 10, 8),
    undo: path("M9 14L4 9l5-5M4 9h10a6 6 0 0 1 0 12h-3"),
    redo: path("M15 14l5-5-5-5M20 9H10a6 6 0 0 0 0 12h3"),
    refresh: path("M20 11a8 8 0 0 0-14.9-4M4 4v4h4M4 13a8 8 0 0 0 14.9 4M20 20v-4h-4"),
    check: path("M5 12l5 5 9-10"),
    external: path("M14 4h6v6M20 4l-9 9M19 14v5a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1V6a1 1 0 0 1 1-1h5"),
    restore: path("M3 12a9 9 0 1 0 3-6.7L3 8M3 3v5h5M12 8v4l3 2"),
    star: path("M12 3l2.8 5.7 6.2.9-4.5 4.4 1 6.2L12 17.3l-5.5 2.9 1-6.2L3 9.6l6.2-.9z"),
    markRead: path("M3 10l9-6 9 6v10H3zM3 10l9 6 9-6"),
    markUnread: rect(3, 6, 15, 12, 2) + path("M3 8l7.5 5L18 8") + dot(20, 5, 2.5),
    tag: path("M3 12V4a1 1 0 0 1 1-1h8l9 9-9 9z") + dot(8, 8, 1.5),
    folder: path(FOLDER),
    attach: path("M21 11l-8.5 8.5a5 5 0 0 1-7-7L14 4a3.5 3.5 0 0 1 5 5l-8.5 8.5a2 2 0 0 1-3-3L15 7"),
    rename: rect(2, 7, 15, 10, 2) + path("M20 4v16M18 4h4M18 20h4") + path("M6 12h6", THIN),
    colour: path("M12 3c3 4.5 6 7.5 6 11a6 6 0 0 1-12 0c0-3.5 3-6.5 6-11z", SHADE),
    deleteForever: path(TRASH + "M10 11l4 5M14 11l-4 5"),
    emptyTrash: path(TRASH) + path("M9.5 13.5l2 2 3-4", THIN),
    selectAll: rect(3, 3, 18, 18, 2, DASH) + path("M8 12l3 3 5-6"),
    pastePlain: path(CLIP) + path("M9 12h6M9 16h4", THIN),
    hideRows: path("M3 4h18M3 20h18M3 11h18M3 13h18M8 7l4 3 4-3M8 17l4-3 4 3"),
    fillDown: rect(5, 3, 14, 18, 1) + path("M5 9h14M12 12v6M9 15l3 3 3-3"),
    rowAbove: path("M3 12h18v8H3zM3 16h18M9 12v8M15 12v8M12 3v6M9 6h6"),
    rowBelow: path("M3 4h18v8H3zM3 8h18M9 4v8M15 4v8M12 15v6M9 18h6"),
    columnLeft: path("M12 3h8v18h-8zM12 9h8M12 15h8M16 3v18M6 9v6M3 12h6"),
    tableAdd: path("M3 4h14v9M3 4v14h9M3 9h14M3 14h9M8 4v14M18 15v6M15 18h6"),
    columnRight: path("M4 3h8v18H4zM4 9h8M4 15h8M8 3v18M18 9v6M15 12h6"),
    deleteRow: path("M3 9h18v6H3zM9 9v6M15 9v6M10 18l4 4M14 18l-4 4"),
    deleteColumn: path("M9 3h6v18H9zM9 9h6M9 15h6M3 10l4 4M7 10l-4 4"),
    cellMerge: rect(3, 5, 18, 14, 1) + path("M4 12h5M7 10l2 2-2 2M20 12h-5M17 10l-2 2 2 2"),
    cellSplit: rect(3, 5, 18, 14, 1) + path("M12 5v14M9 12H5M7 10l-2 2 2 2M15 12h4M17 10l2 2-2 2"),
    rowHeader: rect(3, 4, 18, 5, 0, SHADE) + rect(3, 4, 18, 16, 2) + path("M3 9h18M9 4v16M15 4v16"),
    sortAsc: path("M7 4v16M4 7l3-3 3 3M13 6h4M13 12h6M13 18h8"),
    sortDesc: path("M7 4v16M4 17l3 3 3-3M13 6h8M13 12h6M13 18h4"),
    sum: path("M18 5H6l6 7-6 7h12"),
    fx: path("M7 20c2 0 2.5-1.5 3-4l1.5-8c.5-2.5 1-4 3-4M6 10h8") + path("M15 13l5 6M20 13l-5 6", THIN),
    filter: path("M3 5h18l-7 8v6l-4 2v-8z"),
    fillColour: path("M4 12l7-7 7 7-7 7z", SHADE) + path("M20 15c.8 1.2 1.5 2.3 1.5 3a1.5 1.5 0 0 1-3 0c0-.7.7-1.8 1.5-3z") + path("M3 22h18", THICK),
    textColour: path("M6 17l6-14 6 14M8.5 12h7") + path("M3 21h18", THICK),
    percent: path("M19 5L5 19") + circle(7, 7, 2.5) + circle(17, 17, 2.5),
    currency: path("M17 6a4 4 0 0 0-7 3v9M7 13h7M6 19h12"),
    decimalMore: dot(4, 16) + rect(7, 8, 4, 8, 2) + rect(13, 8, 4, 8, 2) + path("M15 20h6M19 18l2 2-2 2", THIN),
    decimalLess: dot(4, 16) + rect(7, 8, 4, 8, 2) + path("M21 20h-6M17 18l-2 2 2 2", THIN),
    freeze: path("M12 2v20M3 7l18 10M21 7L3 17M9 3l3 3 3-3M9 21l3-3 3 3"),
    headings: path("M3 3h18v5H8v13H3z", SHADE) + rect(3, 3, 18, 18, 2) + path("M3 8h18M8 3v18"),
    gridlines: rect(3, 3, 18, 18, 2) + path("M3 9h18M3 15h18M9 3v18M15 3v18", DASH),
    formulaBar: rect(2, 8, 20, 8, 2) + path("M8 8v8") + path("M11 12h7", THIN),
    sheetAdd: rect(3, 3, 14, 14, 2) + path("M3 8h14M8 3v14M19 15v6M16 18h6"),
    csvExport: path(DOC) + dot(9, 14) + dot(12, 14) + dot(15, 14) + path("M9 18h6", THIN),
    xlsxExport: path(DOC) + path("M8 12h8v6H8zM12 12v6M8 15h8", THIN),
    goToEnd: path("M3 12h13M12 7l5 5-5 5M20 4v16"),
    commentAdd: path(BUBBLE + "M12 9v6M9 12h6"),
    trackChanges: path("M4 20h4L19 9l-4-4L4 16z") + path("M13 20h8", DASH),
    rejectChange: circle(12, 12, 9) + path("M9 9l6 6M15 9l-6 6"),
    acceptAll: path("M2 12l5 5 9-10M11 16l1 1 9-10"),
    rejectAll: path("M3 4l9 9M12 4l-9 9M12 11l9 9M21 11l-9 9"),
    comments: path("M3 5h13v9H8l-5 4zM19 9h2v12l-4-3h-8v-2"),
    average: circle(12, 12, 7) + path("M5 19L19 5"),
    countHash: path("M9 4L7 20M17 4l-2 16M4 9h16M3 15h16"),
    minimum: path("M12 4v14M6 12l6 6 6-6M4 21h16"),
    maximum: path("M12 20V6M6 12l6-6 6 6M4 3h16"),
    fnMath: path("M4 7h6M7 4v6M14 7h6M4.5 14.5l5 5M9.5 14.5l-5 5M14 17h6") + dot(17, 14.5, 1) + dot(17, 19.5, 1),
    fnLogical: path("M3 7h5l7 10h6M13 7h8"),
    fnText: path("M4 6h10M9 6v13M14 11h6M17 11v8"),
    fnDate: rect(3, 5, 18, 16, 2) + path("M3 10h18M8 3v4M16 3v4") + dot(8, 15) + dot(12, 15),
    recalcSheet: path("M20 12a8 8 0 1 1-2.3-5.7M20 3v4h-4") + rect(8, 9, 8, 6, 1, THIN) + path("M12 9v6", THIN),
    recalcBook: path("M20 12a8 8 0 1 1-2.3-5.7M20 3v4h-4") + rect(8, 8, 8, 8, 1, THIN) + path("M8 12h8M12 8v8", THIN),
    help: circle(12, 12, 9) + path("M9.5 9a2.5 2.5 0 0 1 5 .5c0 1.5-2.5 2-2.5 3.5") + dot(12, 17),
    borders: path("M3 3h18v18H3z") + path("M12 3v18M3 12h18", DASH),
    valignTop: path("M4 3h16M12 7v14M8 11l4-4 4 4"),
    valignMiddle: path("M4 12h16M12 3v5M9.5 5.5 12 8l2.5-2.5M12 21v-5M9.5 18.5 12 16l2.5 2.5"),
    valignBottom: path("M4 21h16M12 3v14M8 13l4 4 4-4"),
    wrapText: path("M4 6h16M4 12h13a3 3 0 0 1 0 6h-4M15 16l-2 2 2 2M4 18h5"),
    mergeCentre: rect(3, 6, 18, 12, 1) + path("M7 12h10M9 10l-2 2 2 2M15 10l2 2-2 2"),
    commaStyle: dot(7, 13, 2) + path("M9 13c0 3-1 5-3 6M14 8h6M14 12h6M14 16h4"),
    sortFilter: path("M3 5h10l-4 5v5l-2 1v-6zM17 4v16M14 17l3 3 3-3"),
    filterClear: path(FUNNEL + "M16 15l5 5M21 15l-5 5"),
    filterOptions: path(FUNNEL) + circle(18, 17, 2.5) + path("M18 13v1.5M18 19.5V21M14 17h1.5M20.5 17H22", THIN),
    dropdownList: rect(3, 4, 18, 7, 1.5) + path("M15 6.5l2 2 2-2M3 15h12M3 19h8", THIN),
    chartTypes: circle(8, 8, 5) + path("M8 3v5h5M12 21h10M15 21v-5M19 21v-8"),
    layout: rect(3, 3, 18, 18, 2) + path("M3 9h18M9 9v12"),
    resetSlide: SLIDE + path("M15 10.5a3 3 0 1 1-1-2.2M15 6.5V9h-2.5"),
    fontGrow: path("M3 19l5-14 5 14M5 14h6M18 6v8M14 10l4-4 4 4"),
    fontShrink: path("M3 19l5-14 5 14M5 14h6M18 6v8M14 10l4 4 4-4"),
    shapes: path("M7 3l4 7H3z") + circle(17, 7, 4) + rect(10, 13, 8, 8, 1),
    arrange: path("M12 3l9 5-9 5-9-5zM3 12l9 5 9-5M3 16l9 5 9-5"),
    pictureAlignLeft: path("M4 3v18") + PICTURE(7),
    pictureAlignCenter: path("M12 3v3M12 18v3") + PICTURE(6),
    pictureAlignRight: path("M20 3v18") + PICTURE(5),
    pictureEarlier: rect(8, 5, 13, 14, 1) + path("M8 15l4-4 5 5M5 9l-3 3 3 3"),
    pictureLater: rect(3, 5, 13, 14, 1) + path("M3 15l4-4 5 5M19 9l3 3-3 3"),
    pictureDelete: rect(3, 4, 14, 12, 1) + path("M3 13l4-4 5 5M15 15l6 6M21 15l-6 6"),
    tableDelete: path("M3 3h12v12H3zM3 7h12M3 11h12M7 3v12M11 3v12M15 15l6 6M21 15l-6 6"),
    keepTogether: path("M4 5h12M4 9h12M4 15h12M4 19h12M20 5v14M18 5h4M18 19h4"),
    keepWithNext: path("M4 4h16M4 8h12M4 16h16M4 20h12M18 9v6M16 13l2 2 2-2"),
    oddEvenPages: rect(3, 4, 8, 16, 1) + rect(13, 4, 8, 16, 1, SHADE),
    marginGuides: rect(3, 3, 18, 18, 2) + path("M3 7h18M3 17h18M7 3v18M17 3v18", ' stroke-dasharray="1 2" stroke-width="1"'),
    ribbonBottom: rect(3, 16, 18, 5, 0, SHADE) + rect(3, 3, 18, 18, 2) + path("M3 16h18M9 8l3 3 3-3"),
    spelling: path("M3 14l3.5-9 3.5 9M4.4 11h4.2M12 14V5h3a2 2 0 0 1 0 4.5h-3 3.5a2.25 2.25 0 0 1 0 4.5H12M11 19l3 3 7-7"),
    language: circle(12, 12, 9) + path("M3 12h18M12 3a14 14 0 0 1 0 18M12 3a14 14 0 0 0 0 18"),
    acceptChange: circle(12, 12, 9) + path("M8 12l3 3 5-6"),
    commentPrevious: path(BUBBLE + "M15 12H9M12 9l-3 3 3 3"),
    commentNext: path(BUBBLE + "M9 12h6M12 9l3 3-3 3"),
    changePrevious: path("M9 6l-6 6 6 6M12 20h3l7-7-3-3-7 7z"),
    changeNext: path("M15 6l6 6-6 6M2 20h3l7-7-3-3-7 7z"),
    commentDelete: path(BUBBLE + "M9 9l6 6M15 9l-6 6"),
    showFinal: path("M2 12s3.5-7 10-7 10 7 10 7-3.5 7-10 7S2 12 2 12z") + circle(12, 12, 3),
    objLeft: path("M4 3v18") + rect(7, 6, 12, 4, 1) + rect(7, 14, 7, 4, 1),
    objCentre: path("M12 3v18") + rect(6, 6, 12, 4, 1) + rect(8.5, 14, 7, 4, 1),
    objRight: path("M20 3v18") + rect(5, 6, 12, 4, 1) + rect(10, 14, 7, 4, 1),
    objTop: path("M3 4h18") + rect(6, 7, 4, 12, 1) + rect(14, 7, 4, 7, 1),
    objMiddle: path("M3 12h18") + rect(6, 6, 4, 12, 1) + rect(14, 8.5, 4, 7, 1),
    objBottom: path("M3 20h18") + rect(6, 5, 4, 12, 1) + rect(14, 10, 4, 7, 1),
    distributeH: path("M4 3v18M20 3v18") + rect(9, 7, 6, 10, 1),
    distributeV: path("M3 4h18M3 20h18") + rect(7, 9, 10, 6, 1),
    groupObjects: rect(3, 3, 18, 18, 2, DASH) + rect(6, 6, 7, 7, 1) + rect(11, 11, 7, 7, 1, SHADE),
    ungroupObjects: rect(3, 3, 8, 8, 1) + rect(13, 13, 8, 8, 1, SHADE) + path("M14 6h4v4M10 18H6v-4", THIN),
    bringForward: rect(3, 9, 12, 12, 1) + path("M18 14V4M14 8l4-4 4 4"),
    sendBackward: rect(3, 3, 12, 12, 1) + path("M18 10v10M14 16l4 4 4-4"),
    rotateLeft: path("M3 4v5h5M3.5 9A9 9 0 1 1 5 17"),
    rotateRight: path("M21 4v5h-5M20.5 9A9 9 0 1 0 19 17"),
    flipHorizontal: path("M12 3v18", DASH) + path("M9 7l-6 10h6zM15 7l6 10h-6z"),
    flipVertical: path("M3 12h18", DASH) + path("M7 9l10-6v6zM7 15l10 6v-6z"),
    lockAspect: rect(5, 11, 14, 10, 2) + path("M8 11V7a4 4 0 0 1 8 0v4"),
    selectionPane: rect(3, 4, 18, 16, 2) + path("M14 4v16") + path("M6 8h5M6 12h5M6 16h5", THIN),
    shapeFill: path("M5 11l6-6 7 7-6 6z", SHADE) + path("M19 13c1 1.4 1.6 2.4 1.6 3.2a1.6 1.6 0 0 1-3.2 0c0-.8.6-1.8 1.6-3.2z") + colourBar(),
    shapeOutline: path("M4 16h4L17 7l-4-4-9 9z") + colourBar(),
    section: path("M3 5h18M3 19h18M7 9.5l3 2.5-3 2.5M13 12h7"),
    pageFirst: path("M6 5v14M18 6l-7 6 7 6"),
    pagePrevious: path("M15 6l-6 6 6 6"),
    pageNext: path("M9 6l6 6-6 6"),
    pageLast: path("M18 5v14M6 6l7 6-7 6"),
    locationBack: path("M19 12H5M11 6l-6 6 6 6"),
    locationForward: path("M5 12h14M13 6l6 6-6 6"),
    hand: path("M18 11V6a2 2 0 0 0-4 0v5M14 10V4a2 2 0 0 0-4 0v6M10 10.5V6a2 2 0 0 0-4 0v8M18 8a2 2 0 0 1 4 0v6a8 8 0 0 1-8 8h-2c-2.8 0-4.5-.9-5.9-2.3L2.5 16a2 2 0 0 1 3-2.8L6 14"),
    selectAnnotation: rect(12, 12, 9, 9, 1, SHADE) + path("M3 3l6 14 2-5 5-2z"),
    fitPage: path("M4 8V4h4M16 4h4v4M20 16v4h-4M8 20H4v-4") + rect(8, 7, 8, 10, 1),
    fitWidth: path("M3 4v16M21 4v16M7 12h10M9 9l-3 3 3 3M15 9l3 3-3 3"),
    actualSize: rect(3, 5, 18, 14, 2) + path("M7 10l2-1v6M15 10l2-1v6", THIN) + dot(12, 10.5, 1) + dot(12, 13.5, 1),
    thumbnails: path("M4 4h6v6H4zM14 4h6v6h-6zM4 14h6v6H4zM14 14h6v6h-6z"),
    bookmark: path("M6 3h12v18l-6-4-6 4z"),
    highlighter: path("M14 4l6 6-8 8H7l-1-1v-5zM6 17l-3 3") + path("M11 21h10", THICK),
    pen: path("M12 20h9M16.5 3.5a2.1 2.1 0 0 1 3 3L7 19l-4 1 1-4z"),
    eraser: path("M7 21h13M5 15l9-9a2 2 0 0 1 3 0l3 3a2 2 0 0 1 0 3l-8 8H9l-4-4a1.5 1.5 0 0 1 0-2zM9 11l6 6"),
    textBox: rect(3, 5, 18, 14, 2) + path("M8 9h8M12 9v7"),
    line: path("M5 19L19 5"),
    arrow: path("M5 19L19 5M10 5h9v9"),
    rectangle: rect(3, 6, 18, 12, 2),
    ellipse: '<ellipse cx="12" cy="12" rx="9" ry="6"/>',
    opacity: path("M12 3a9 9 0 0 1 0 18z", ' fill="currentColor" fill-opacity="0.3"') + circle(12, 12, 9),
    lineWidth: path("M4 6h16", ' stroke-width="1"') + path("M4 12h16") + path("M4 18h16", ' stroke-width="3.5"'),
    singlePage: rect(6, 3, 12, 18, 2),
    twoPages: rect(2, 4, 9, 16, 1.5) + rect(13, 4, 9, 16, 1.5),
    pagedScroll: rect(6, 2, 12, 9, 1.5) + rect(6, 13, 12, 9, 1.5),
    continuousScroll: path("M6 2v20M18 2v20") + path("M9 7h6M9 12h6M9 17h6", THIN),
    readingMode: path("M2 5h6a4 4 0 0 1 4 4v12a3 3 0 0 0-3-3H2zM22 5h-6a4 4 0 0 0-4 4v12a3 3 0 0 1 3-3h7z"),
    fullScreen: path("M3 9V3h6M15 3h6v6M21 15v6h-6M9 21H3v-6"),
    dimPage: path("M4 5a2 2 0 0 1 2-2h6v18H6a2 2 0 0 1-2-2z", SHADE) + rect(4, 3, 16, 18, 2),
    formFields: rect(3, 4, 18, 6, 1) + rect(3, 14, 18, 6, 1) + path("M6 7h5M6 17h5", THIN),
    fieldPrevious: rect(8, 8, 13, 8, 1.5) + path("M5 8l-3 4 3 4"),
    fieldNext: rect(3, 8, 13, 8, 1.5) + path("M19 8l3 4-3 4"),
    requiredCheck: path("M7 3v8M3.5 5l7 4M10.5 5l-7 4M11 17l3 3 7-8"),
    sign: path("M3 17c3-6 5-9 6-7s-3 8-1 8 3-4 5-4 0 4 2 4 3-2 4-3") + path("M3 21h18", THIN),
    signatures: path("M16 3l5 5-10 10H6v-5zM3 21h18"),
    certificate: circle(12, 9, 6) + circle(12, 9, 2.5, THIN) + path("M8.5 14L7 22l5-3 5 3-1.5-8"),
  };

  const OPEN = '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="16" height="16" fill="none"'
    + ' stroke="currentColor" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"'
    + ' aria-hidden="true" focusable="false">';

  const ICONS = Object.create(null);
  for (const name of NAMES) {
    if (BODIES[name] !== undefined) ICONS[name] = OPEN + BODIES[name] + "</svg>";
  }
  Object.freeze(ICONS);

  // Turns a button into an icon button. The tooltip keeps the fullest description the button
  // has; the visible words, when kept, are the button's own name, never the longer title.
  function apply(id, name, options = {}) {
    const doc = root.document;
    const button = doc && doc.getElementById(id);
    const markup = ICONS[name];
    if (!button || !markup) return;
    const words = (button.textContent || "").trim() || button.getAttribute("aria-label") || "";
    const title = button.getAttribute("title") || words;
    if (title) {
      button.setAttribute("title", title);
      button.setAttribute("aria-label", title);
    }
    button.innerHTML = markup;
    button.classList.add("ribbon-icon-btn");
    if (options.keepText && words) {
      const span = doc.createElement("span");
      span.textContent = words;
      button.appendChild(span);
      button.classList.add("with-label");
    }
  }

  const set = Object.freeze({ ICONS, NAMES: Object.freeze(NAMES.slice()), apply });
  root.Icons = set;
  root.ShellIcons = set;
})(globalThis);
