// The English pages of the user manual: shorter documents of the same shape
// as the Japanese ones, with the same page names, anchors and markup classes.
// They answer every question the Japanese pages answer; they do not link
// between pages.
#include <iterator>
#include <string>
#include <utility>

#include "app/manual_content.h"

namespace halvane {

std::string manual_english_page(std::string_view title, std::string_view body) {
    std::string page = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"UTF-8\"><title>";
    page += title;
    page += "</title>\n<link rel=\"stylesheet\" href=\"style.css\"></head><body>\n<h1>";
    page += title;
    page += "</h1>";
    page += body;
    page += "</body></html>";
    return page;
}

namespace {

constexpr const char* INTORO = R"HTML(
<p class="lead">An overview of Brisane + Calvet version-0.05</p>
<h2>What is new in version-0.05</h2>
<p>Version-0.05 is a complete rewrite in C++ with Qt 6 for Linux. The screens and controls are the same as before, and the calculations and data formats carry over.</p>
<ul>
<li>Built with C++20, Qt 6 and OpenGL 2.1; runs on Linux (tested on Debian 12). All data is kept in SQLite files.</li>
<li>XFOIL is the Debian <code>xfoil</code> package, used as it is. In the Qspec inverse design the velocity distribution can now be redrawn with the cursor.</li>
<li>The interface switches between Japanese and English (<b>Settings &rarr; Language</b>); this manual and the bibliography exist in both languages.</li>
<li>Only one heavy parallel calculation runs at a time.</li>
</ul>
<h2>What is new in version-0.04</h2>
<ul>
<li>The Cp plot can overlay the boundary layer and the transition points.</li>
<li>Analysis results can be exported as CSV files with the same content as XFOIL's own output.</li>
<li>Genetic-algorithm optimization of the piloting was added.</li>
<li>The main wing can have up to four planform panels, each with its own airfoil.</li>
</ul>
<h2>What is new in version-0.03</h2>
<ul>
<li>The scene tree of the simulator switches the launch-platform style and the pier.</li>
<li>Aircraft, propellers and flights can be saved in databases.</li>
<li>Batch analysis of all airfoils was added.</li>
</ul>
<h2>What is Brisane + Calvet?</h2>
<p>Brisane + Calvet is a <b>glide-distance competition simulator</b>: gliders and human-powered aircraft are launched from a 10 m platform on the shore of a lake, and the horizontal distance flown until they touch the water is measured and ranked. The tools to design the aircraft come with it.</p>
<p>The first half of the name, <b>Brisane</b>, stands for the airfoil side (the 2D airfoil database and airfoil analysis); the second half, <b>Calvet</b>, stands for the modeling and simulation side (3D modeling of propellers and aircraft, aerodynamic and structural analysis, and the flight simulator).</p>
<h2>What you can do</h2>
<h3>Find and analyze airfoils</h3>
<p>Airfoils of the UIUC coordinate database are imported into an SQLite catalogue and searched by name, thickness and camber. XFOIL and eight theoretical engines compute polars, pressure distributions and boundary layers.</p>
<h3>Model propellers and aircraft</h3>
<p>Propellers, gliders and human-powered aircraft are shown in 3D and edited in specification dialogs or by dragging dimension lines on the drawings.</p>
<h3>Study aerodynamics and structures</h3>
<p>Span loading and aerodynamic coefficients come from lifting-line, vortex-lattice and panel methods; beams, wooden spars and composite wing boxes can be sized and checked.</p>
<h3>Fly in the simulator</h3>
<p>The modeled aircraft flies from the platform at the lakeside swimming beach with one of six flight engines; every flight is stored with its distance and rank.</p>
<h3>Automatic calculation and optimization</h3>
<p>Searches for the airfoil and planform with the longest distance, comparisons of lifting-line methods, and optimization of the flight path and the piloting run automatically.</p>
<h2>How to read this manual</h2>
<p>Use the buttons at the top of the manual window to change pages; <b>&#9664; Back</b> and <b>Forward &#9654;</b> at the bottom retrace the pages you have seen. The English pages name the sections they refer to ("see Parallel calculation") instead of linking them; text in green is a link to a web or mail address, which opens in the system's browser or mail program.</p>
<div class="note"><b>First steps</b><br>Press <kbd>Ctrl</kbd>+<kbd>5</kbd> for the glider simulator and <kbd>Space</kbd> to launch. Then switch to glider modeling with <kbd>Ctrl</kbd>+<kbd>3</kbd>, change <b>Span</b> in <b>Aircraft &rarr; Edit Aircraft Specifications...</b> (<kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>E</kbd>) and press <b>OK</b>. Back in the simulator with <kbd>Ctrl</kbd>+<kbd>5</kbd>, the changed aircraft is ready: press <kbd>Space</kbd> to fly again and see how the design affects the distance.</div>
)HTML";

constexpr const char* SETUP = R"HTML(
<p class="lead">System requirements, installation, XFOIL, and included data</p>
<h2>Requirements</h2>
<table class="spec">
<tr><td class="k">Operating system</td><td>64-bit Linux (tested on Debian 12)</td></tr>
<tr><td class="k">Display</td><td>Graphics with OpenGL 2.1 or later (compatibility profile); 1280 &times; 800 pixels or more recommended</td></tr>
<tr><td class="k">CPU and memory</td><td>4 cores and 8 GB or more recommended; batch analyses and genetic searches scale with the number of logical processors</td></tr>
<tr><td class="k">Libraries</td><td>Qt 6, SQLite 3, Eigen, Boost, NLopt, libzip and others (installed by the installation step)</td></tr>
<tr><td class="k">External program</td><td>XFOIL 6.99 (the Debian <code>xfoil</code> package); the program starts without it, but XFOIL analyses are not available</td></tr>
<tr><td class="k">Fonts</td><td>Noto Sans CJK JP (<code>fonts-noto-cjk</code>) for Japanese text</td></tr>
</table>
<h2>Installation</h2>
<p>Unpack the sources into a writable folder and run the following command there. It installs missing Debian packages, builds the Release configuration and starts the program.</p>
<pre>./run.sh</pre>
<p>Installing packages needs administrator rights (<code>sudo</code>). Later runs rebuild only what has changed.</p>
<div class="note"><b>Where data is kept</b><br>The database files are created in the folder of the executable <code>halvane</code>. When that folder is not writable, they are created in <code>~/.local/share/BrisaneCalvet</code> (in <code>BrisaneCalvet</code> under the folder named by the environment variable <code>XDG_DATA_HOME</code>, when it is set).</div>
<h2 id="xfoil">Before using the software</h2>
<p>XFOIL, the standard airfoil-analysis engine, is an external program and not part of this software. On Debian it is installed with:</p>
<pre>sudo apt install xfoil</pre>
<p>XFOIL is looked for in this order: the file chosen with <b>Settings &rarr; Set xfoil Location...</b> in airfoil analysis mode (<kbd>Ctrl</kbd>+<kbd>1</kbd>); the file named by the environment variable <code>XFOIL_PATH</code>; <code>xfoil</code> in the folder of the executable; <code>xfoil</code> on the command search path (<code>/usr/bin/xfoil</code> for the package). <b>XFOIL Detection Status...</b> in the same menu shows what was found.</p>
<div class="warn"><b>Note</b><br>XFOIL is GPL software by Mark Drela and Harold Youngren of MIT. Follow the terms in its documentation.</div>
<h2>Startup</h2>
<p>Start the program with <code>./run.sh</code>, or run <code>bin/halvane</code> in the build folder directly. A splash screen ("Starting software...") appears, and the main window opens in propeller modeling mode. The interface uses the language chosen last time; Japanese on the first start. Switch it with <b>Settings &rarr; Language</b>; the next start opens in that language.</p>
<p>Started as <code>bin/halvane --propeller-viewer</code> (or <code>./run.sh --propeller-viewer</code>), the program opens the stand-alone propeller viewer: the 3D propeller view alone, whose window Esc and Q close.</p>
<p>The program starts even when XFOIL cannot be found; you are told that it is missing when you start an analysis that uses XFOIL (see Before using the software above).</p>
<h2>Files included with the program</h2>
<p>These files are created beside the executable when the part of the program that uses them is first used, most of them on the first start (when that folder is not writable, in the data folder above, and the images of the modeling tree in the user's cache folder under <code>~/.cache</code>):</p>
<pre>bin/
  halvane              the executable
  airfoils.sqlite3     airfoil catalogue (airfoils, coordinates, analyses)
  propeller.db         propeller database
  glider.db            glider database
  hpa.db               human-powered aircraft database
  gliderSIM.db         glider flight records
  hpaSIM.db            human-powered aircraft flight records
  autocalc.db          automatic-calculation results
  .tree_icons/         images of the modeling tree</pre>
<p>Airfoil coordinates in Selig format from the UIUC database are imported with <b>Import UIUC DAT Folder...</b>; faulty coordinate sets can be repaired automatically on import.</p>
<h2>When the bottom of the screen is cut off</h2>
<p>Large calculation windows open at a size that fits the usable screen area and are centred. If buttons are still out of reach, maximize the window, lower the scale with <code>QT_SCALE_FACTOR=0.8 ./bin/halvane</code>, or reduce the desktop's display scaling.</p>
)HTML";

constexpr const char* HOWTO = R"HTML(
<p class="lead">Modes, menus, simulator controls, scene tree, and 3D editing</p>
<h2>Seven modes</h2>
<p>The main window works in seven modes, switched from the <b>Mode</b> menu or with these keys.</p>
<table class="spec">
<tr><th>Key</th><th>Mode</th><th>Content</th></tr>
<tr><td class="k"><kbd>Ctrl</kbd>+<kbd>1</kbd></td><td>Airfoil Analysis</td><td>2D airfoil database and airfoil analysis</td></tr>
<tr><td class="k"><kbd>Ctrl</kbd>+<kbd>2</kbd></td><td>Propeller Modeling</td><td>3D modeling and design of propellers</td></tr>
<tr><td class="k"><kbd>Ctrl</kbd>+<kbd>3</kbd></td><td>Glider Modeling</td><td>3D modeling and analysis of gliders</td></tr>
<tr><td class="k"><kbd>Ctrl</kbd>+<kbd>4</kbd></td><td>Human-Powered Aircraft Modeling</td><td>Modeling of a human-powered aircraft with a nose propeller</td></tr>
<tr><td class="k"><kbd>Ctrl</kbd>+<kbd>5</kbd></td><td>Glider Simulator</td><td>Fly a glider at the lakeside swimming beach</td></tr>
<tr><td class="k"><kbd>Ctrl</kbd>+<kbd>6</kbd></td><td>Human-Powered Aircraft Simulator</td><td>Pedal a human-powered aircraft into the air</td></tr>
<tr><td class="k"><kbd>Ctrl</kbd>+<kbd>7</kbd></td><td>Beach Walk</td><td>Walk around the venue</td></tr>
</table>
<h2>Menu guide</h2>
<ul>
<li><b>File</b>: screenshot (<kbd>Ctrl</kbd>+<kbd>S</kbd>), panel coordinates as CSV, STL export, exit (<kbd>Ctrl</kbd>+<kbd>Q</kbd>).</li>
<li><b>Edit</b> / <b>View</b>: propeller specifications (<kbd>Ctrl</kbd>+<kbd>E</kbd>), reset view (<kbd>Ctrl</kbd>+<kbd>R</kbd>), solid and wire-surface display (<kbd>Ctrl</kbd>+<kbd>W</kbd>), rotation animation (<kbd>Ctrl</kbd>+<kbd>Space</kbd>), standard views.</li>
<li><b>Aircraft</b>: specifications (<kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>E</kbd>), dimension editing in plan, front and side views, and editing in the propeller front and side views.</li>
<li><b>Database</b>: the aircraft (<kbd>Ctrl</kbd>+<kbd>Alt</kbd>+<kbd>A</kbd>), propeller (<kbd>Ctrl</kbd>+<kbd>Alt</kbd>+<kbd>P</kbd>) and flight-record (<kbd>Ctrl</kbd>+<kbd>Alt</kbd>+<kbd>F</kbd>) panels, saving the current aircraft (<kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>S</kbd>), and export and import of all data (<code>*.b2c</code>).</li>
<li><b>Airfoil</b> / <b>Design</b> / <b>Coupled Analysis</b>: airfoil choice, propeller design, wing aerodynamics, structures and aeroelasticity.</li>
<li><b>Simulator</b>: launch (<kbd>Space</kbd>), load the modeled aircraft (<kbd>Ctrl</kbd>+<kbd>L</kbd>), return to the launch position (<kbd>Backspace</kbd>), cameras, HUD items (<b>Simulator &rarr; HUD Display</b>), clear records.</li>
<li><b>Optimization</b> / <b>Auto Calculation</b>: flight-path and piloting optimization, airfoil searches, lifting-line comparison.</li>
<li><b>Settings</b>: rotation, background, status bar, specification information, library versions, and the interface language (<b>Language</b>).</li>
<li><b>Help</b>: controls, this manual (<kbd>F1</kbd>), references, About Brisane＋Calvet version-0.05.</li>
</ul>
<h2>Flight simulator controls</h2>
<p>Launch from the 10 m platform and fly as far as possible before touching the water; distance buoys float every 50 m. The controls depend a little on the flight engine.</p>
<table class="spec keys">
<tr><th>Key</th><th>Action</th></tr>
<tr><td>Space</td><td>Launch; after landing, set up again</td></tr>
<tr><td>Up / W, Down / S</td><td>Elevator, or the tail angle on tail-controlled engines</td></tr>
<tr><td>Left / Right (A / D)</td><td>Bank or ailerons; rudder turn on ZIRI6</td></tr>
<tr><td>Q / E</td><td>Rudder (left / right)</td></tr>
<tr><td>1 / 2 / 3 / 4 / 5</td><td>Camera (pilot / platform / chase / side / free)</td></tr>
<tr><td>R</td><td>Reset the camera</td></tr>
<tr><td>Backspace</td><td>Return to the launch position</td></tr>
<tr><td>H</td><td>Show or hide the HUD</td></tr>
<tr><td>Z / X</td><td>Pedal power down / up (human-powered aircraft)</td></tr>
</table>
<p>On the longitudinal three-degree-of-freedom Zephrim3DOF the left and right keys have no effect, and each press of the up or down key changes the tail angle by 0.2° (6° per second while held).</p>
<p>On a hang glider the up and down keys move the pilot forward and aft (forward speeds up, aft flares), and left and right shift the weight sideways (a rolling moment on the six-degree-of-freedom engines).</p>
<h4>Camera</h4>
<p>Left drag turns the view around the aircraft, right drag moves the point looked at, and the wheel zooms. <kbd>Ctrl</kbd>+<kbd>L</kbd> loads the aircraft being modeled.</p>
<h4>HUD (head-up display)</h4>
<p>The top left of the screen shows the aircraft, the camera, the attempt number, the state of the flight and the wind; the bottom right the instruments (altitude, airspeed, sink rate, glide ratio, angle of attack and more); the bottom left the distance ranking. After landing, the distance and the flight time show large in the middle of the screen. Choose the items shown under <b>Simulator &rarr; HUD Display</b>.</p>
<h3 id="scene">Scene tree</h3>
<p>The scene tree at the top left of the simulator shows or hides parts of the venue, chooses one of four launch-platform styles, and sets the slope length, the pier length and the offshore distance. Changes apply from the next launch.</p>
<h2>Venue walk-through controls</h2>
<p>Walk along the pier, up to the top of the launch platform and along the beach; you can wade into the water up to a depth of 1.4 m. Move with <kbd>W</kbd> <kbd>A</kbd> <kbd>S</kbd> <kbd>D</kbd> (hold <kbd>Shift</kbd> to run), look around with a left drag, and choose first-person, third-person or top-down view with <kbd>1</kbd>, <kbd>2</kbd> and <kbd>3</kbd>. <kbd>R</kbd> returns to the start, <kbd>C</kbd> copies your position, <kbd>H</kbd> hides the display.</p>
<p>Your position shows on the screen like this; the line that <kbd>C</kbd> copies helps when you report a fault in the scenery.</p>
<pre>Position (scenery debugging)
X 1.00 m (Right +X)
Y -45.50 m (lake towards -Y)
Z 10.00 m Elevation
Heading 270.0° left (-X)
From the shoreline 46.96 m offshore
To the launch deck 24.1 m
Internal lake_scene: (x, y, z) = (1.00, 10.00, -45.50)
[C] Copy these coordinates</pre>
<h2>3D modeling controls</h2>
<p>Left drag rotates the model, right drag pans, the wheel zooms. Left-click a part for its menu. Click an axis of the compass at the top right to look along that axis. X is drawn red, Y blue and Z green.</p>
)HTML";

constexpr const char* AIRFOIL = R"HTML(
<p class="lead">Search, direct analysis, Cp, CSV, batch processing, and inverse design</p>
<h2>Screen layout</h2>
<p>Press <kbd>Ctrl</kbd>+<kbd>1</kbd>. The search panel on the left filters airfoils by name and by thickness and camber ranges; the middle shows the shape, coordinates and geometry; the top right chooses the analysis engine; the bottom right holds the analysis history, the polar graphs, the Cp plot and the log.</p>
<h2>Choosing an analysis engine</h2>
<table class="spec">
<tr><th>Engine</th><th>Method</th></tr>
<tr><td class="k">XFOIL 6.99</td><td>Viscous / inviscid panel method: polars, Cp, boundary layer, batches</td></tr>
<tr><td class="k">Eppler Code<br><span class="small">PROFIL 1.1</span></td><td>Panel and boundary-layer method; airfoil design</td></tr>
<tr><td class="k">Theodorsen Code<br><span class="small">NACA TR-452</span></td><td>Conformal mapping; inviscid theory</td></tr>
<tr><td class="k">Imai Code<br><span class="small">1942</span></td><td>Successive conformal mapping; inviscid theory</td></tr>
<tr><td class="k">Moriya Code<br><span class="small">1937/1938/1941</span></td><td>Two-dimensional potential airfoil theory with three methods to choose from; CL, Cm, Cp, zero-lift angle, aerodynamic centre</td></tr>
<tr><td class="k">Moriguchi Code<br><span class="small">1938</span></td><td>Conjugate Fourier integral and successive mapping; inviscid theory: CL, Cp, zero-lift angle</td></tr>
<tr><td class="k">Sato Code (JP Version), Sato Code (ENG Version)</td><td>Exact inverse design from a specified velocity distribution</td></tr>
<tr><td class="k">Mizuno BEM Code<br><span class="small">SNG_B</span></td><td>Linear vortex distribution; boundary-element method</td></tr>
</table>
<p>XFOIL and the Eppler code are viscous analyses whose results depend on the Reynolds number; the other engines are inviscid theories that do not. All engines except XFOIL are built into the program and need no external program.</p>
<h2>Analyze one airfoil</h2>
<p>Select an airfoil, choose the engine, press <b>Analyze Single Airfoil</b>, and give the conditions of the analysis; each engine asks for its own, XFOIL for instance for the Reynolds number, the Mach number and the angle-of-attack range and step. Results stay in the analysis history; results for the same airfoil and conditions are reused from the database.</p>
<h2 id="cp">View the Cp distribution</h2>
<p>Select a result in the history and press <b>Cp Distribution</b> on that engine's page (<b>XFOIL</b> and so on) to plot the pressure coefficient at the angle chosen under <b>Angle:</b>, laid out like XFOIL's own plot with negative Cp upward. XFOIL results can overlay the inviscid Cp (<b>Inviscid Cp</b>) and the displacement thickness (<b>Displacement δ*</b>), and show the transition points.</p>
<h2 id="csv">Export analysis data to CSV</h2>
<p>Select a result in the history and press <b>Export Analysis Data as CSV...</b>: one export writes three CSV files: the polar (CL, CD, CDp, CM and transition points per angle), the Cp distribution, and the boundary layer. The files are UTF-8 with a byte-order mark and begin with the analysis conditions.</p>
<h2>Batch-analyze all airfoils</h2>
<p><b>Batch-Analyze All Airfoils with Selected Engine...</b> analyzes the whole catalogue under one set of conditions: one XFOIL process per thread, or worker processes for the theoretical engines. The number of workers is chosen in the window that opens before the batch starts: by default half of the logical processors (leaving at least two free from four up), and at most all of them.</p>
<div class="note"><b>One heavy job at a time</b><br>The all-airfoil batch, the genetic airfoil search and the genetic piloting optimization never run at the same time. Wait for the running one to end, or stop it, before starting another.</div>
<h2 id="clean">Organize analysis data</h2>
<p>Delete the selected result or all results of the current airfoil from the database; a confirmation appears first. Faulty coordinates can be normalized, de-rotated and re-paneled on import.</p>
<h2>Inverse airfoil design</h2>
<p>The <b>Inverse Airfoil Design</b> tab offers three methods that make an airfoil from a velocity distribution; set the conditions and press <b>Calculate Inverse Design</b>.</p>
<ul>
<li><b>Eppler PROFIL (TRAPRO)</b>: conformal mapping from the design angle of each segment and the trailing-edge recovery.</li>
<li><b>Sato Code (JP Version)</b> and <b>Sato Code (ENG Version)</b>: the airfoil that meets the specified velocity distribution exactly.</li>
<li><b>Lighthill Code (R&amp;M 2112)</b>: the airfoil from the relations of two-dimensional aerodynamic design.</li>
</ul>
<p>Designed airfoils are saved as DAT files with <b>Save Designed Airfoil as DAT...</b> or registered in the database for analysis with <b>Register Designed Airfoil in DB</b>.</p>
<h2 id="qspec">Qspec inverse design</h2>
<p>Select the starting airfoil and open the Qspec editor with <b>Design &rarr; Qspec Inverse Design (Cursor Editing)...</b> (<kbd>Ctrl</kbd>+<kbd>D</kbd>). It shows the surface-velocity distribution above and the airfoil below; the airfoil's velocity distribution is drawn as the target curve.</p>
<ol>
<li>Choose <b>Edit Qspec</b> and drag the target curve above with the mouse; <b>Blending Width</b> sets how far the points around the one you drag follow it.</li>
<li>Under <b>Inverse Method</b> choose <b>Mixed Inverse (Panel Method, like QDES)</b> or <b>Full Inverse (Theodorsen Map, like MDES)</b>.</li>
<li>Press <b>Make Airfoil (EXEC)</b> to draw the airfoil that method solves; <b>Undo One Step</b> goes back a step.</li>
<li>Save the result with <b>Save as DAT...</b> or <b>Register in Database...</b>.</li>
</ol>
<p>Large changes can leave the trailing edge open; change the curve a little at a time.</p>
<h2>Use an analyzed airfoil on an aircraft</h2>
<p>In a modeling mode, <b>Airfoil &rarr; Use the Airfoil Selected in Airfoil Analysis...</b> (<kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>F</kbd>) assigns the selected airfoil to a propeller, wing or tail section.</p>
)HTML";

constexpr const char* CONFIG = R"HTML(
<p class="lead">Specifications, multi-section geometry, propellers, databases, and simulator transfer</p>
<h2>Two ways to edit</h2>
<p>Change the aircraft either by entering numbers in the <b>specifications dialog</b> or by dragging <b>dimension lines</b> on the drawings of the 3D view. The 3D model is rebuilt at once either way.</p>
<h2>Aircraft specifications dialog</h2>
<p>Open it with <b>Aircraft &rarr; Edit Aircraft Specifications...</b> (<kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>E</kbd>). The shape of the aircraft is in the left column, the flight values in the right one.</p>
<table class="spec">
<tr><td class="k">Wing</td><td><b>Span</b>, <b>Root chord</b>, <b>Tip chord</b>, <b>Dihedral (inner wing)</b>, <b>Dihedral (outer wing)</b>, <b>Break point (semispan ratio)</b>, <b>Sweep (quarter chord)</b>, <b>Washout (tip)</b>, <b>Thickness ratio t/c</b>, <b>Camber ratio</b></td></tr>
<tr><td class="k">Fuselage</td><td><b>Fuselage length</b>, <b>Fuselage radius</b></td></tr>
<tr><td class="k">Tail</td><td><b>Horizontal tail span</b>, <b>Horizontal tail chord</b>, <b>Vertical tail height</b></td></tr>
<tr><td class="k">Nose propeller</td><td><b>Propeller diameter</b> (human-powered aircraft with a nose propeller only)</td></tr>
<tr><td class="k">Flight data</td><td><b>Flight mass (aircraft + pilot)</b>, <b>Parasite drag coefficient CD0</b>, <b>Oswald efficiency e</b>, <b>Trim lift coefficient CL</b>, <b>Maximum lift coefficient CLmax</b>, <b>Minimum lift coefficient CLmin</b>, <b>Launch speed</b>, <b>Zero-lift angle of attack</b></td></tr>
</table>
<p>Values the dialog does not hold, such as the nose share and the canopy, are changed from the rows of the modeling tree. The fuselage sections and the wing mounting position are edited in the side view below.</p>
<h2>Edit dimensions in plan view</h2>
<p><kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>D</kbd> shows the top view with dimension lines. The wing can have up to four planform panels, each with its own airfoil from the catalogue.</p>
<h2>Edit dimensions in front view</h2>
<p><kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>G</kbd> shows the front view, where the dihedral of each panel and the break positions are edited.</p>
<h2>Edit fuselage sections in side view</h2>
<p><kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>W</kbd> shows the side view with the fuselage cross-sections. Their x, y coordinates can be typed or pasted from a spreadsheet; the reference curves and the wing mounting position are edited here too.</p>
<h2>Edit the propeller</h2>
<p>In propeller modeling mode, <b>Edit &rarr; Edit Propeller Specifications...</b> sets diameter, pitch, blade count and chord distribution; the propeller front view (<kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>P</kbd>) edits dimensions and airfoils per r/R, and the propeller side view (<kbd>Ctrl</kbd>+<kbd>Shift</kbd>+<kbd>B</kbd>) shows the airfoil sections and chooses their airfoils. The <b>Design</b> menu creates blades with the Larrabee minimum-induced-loss design and with the vortex, Larrabee and BEM methods.</p>
<h2 id="db">Saving to and loading from databases</h2>
<table class="spec">
<tr><th>Panel</th><th>File</th><th>Shortcut</th></tr>
<tr><td class="k">Aircraft database</td><td><code>glider.db</code> / <code>hpa.db</code></td><td><kbd>Ctrl</kbd>+<kbd>Alt</kbd>+<kbd>A</kbd></td></tr>
<tr><td class="k">Propeller database</td><td><code>propeller.db</code></td><td><kbd>Ctrl</kbd>+<kbd>Alt</kbd>+<kbd>P</kbd></td></tr>
<tr><td class="k">Flight record database</td><td><code>gliderSIM.db</code> / <code>hpaSIM.db</code></td><td><kbd>Ctrl</kbd>+<kbd>Alt</kbd>+<kbd>F</kbd></td></tr>
</table>
<p>Save under a name with <b>Save Current Aircraft as New</b> in the aircraft database panel (<b>Save Current Propeller as New</b> in the propeller panel); select a row and use <b>&uarr; Load Row into the Aircraft</b> to load it. Saving under an existing name asks before overwriting; built-in rows cannot be deleted. <b>Export All Data... (*.b2c)</b> writes all analyses, airfoils, aircraft, propellers and flights into one file; importing it adds only what is missing.</p>
<h2>Fly the modeled aircraft in the simulator</h2>
<p>Switch to a simulator mode (<kbd>Ctrl</kbd>+<kbd>5</kbd> or <kbd>Ctrl</kbd>+<kbd>6</kbd>) and press <kbd>Ctrl</kbd>+<kbd>L</kbd> to load the aircraft being modeled. An aircraft stored in a database is chosen in the <b>Glider Airframes</b> tab (<b>Human-Powered Airframes</b> in the human-powered simulator) of the flight record database panel and loaded with <b>Load Selected Aircraft into Model</b>.</p>
)HTML";

constexpr const char* AUTO = R"HTML(
<p class="lead">Airfoil searches, lifting-line comparison, genetic algorithms, and parallel work</p>
<h2>Automatic Calculation menu</h2>
<p><b>Glider Simulation + Maximum Distance Airfoil Calculation…</b> flies a multi-panel wing with XFOIL section polars in a nonlinear longitudinal model to find the airfoil with the longest glide. <b>Automatic Airfoil Selection + Maximum Distance Search (GA)…</b> preselects airfoils by root thickness and searches planform and airfoil combinations with a genetic algorithm, evaluating candidates in parallel worker processes and storing results in <code>autocalc.db</code>; it keeps running when its window is closed and reports progress in the status bar. <b>All Lifting-Line Methods + Comparison…</b> computes the span loading of one wing with twelve methods and compares them in linked graphs and tables.</p>
<h2>Optimization menu</h2>
<p><b>SCGRA2 — 10 m Flight Distance Optimization...</b> finds the flight path of maximum distance from 10 m by the sequential conjugate gradient-restoration algorithm; <b>DCNLP — 10 m Flight Distance Optimization...</b> solves the same optimal-control problem by direct collocation and nonlinear programming.</p>
<h3 id="ga">GA Optimization — Glide Distance Maximization (ZIRI6)…</h3>
<p>A genetic algorithm flies an aircraft of the aircraft database in the ZIRI6 six-degree-of-freedom model and searches for the pilot parameters (initial attitude, times of the pull-up and the bank, target path angle, PID gains) that give the longest distance. Settings include <b>Population</b> (candidates per generation), <b>Generations</b> and <b>Parallel processes</b> (candidates flown at once; by default the parallel limit, 4 on an 8-thread CPU).</p>
<h2 id="parallel">Parallel calculation</h2>
<p>The all-airfoil batch, the genetic airfoil search and the genetic piloting optimization use all cores. For n logical processors the parallel limit is max(1, min(n &minus; 2, n / 2)) workers, so that the windows and 3D views stay responsive: 4 workers on 8 threads, 2 on 4. The limit is the number of workers a job starts with by default; more can be chosen when the job is started (the worker count of the all-airfoil batch, <b>Parallel processes</b> of the genetic searches), at the cost of slower windows. Only one of these jobs runs at a time; when you try to start another, the program tells you which job runs and how to stop it. On exit, running jobs are confirmed and stopped before the program ends.</p>
)HTML";

constexpr const char* TECH = R"HTML(
<p class="lead">Equations, aerodynamic methods, flexibility, databases, and coordinates</p>
<h2>Equations of motion</h2>
<p>Six flight engines are available: the point-mass 3DOF engine (quasi-steady aerodynamics, sub-stepped Euler integration), Zephrim3DOF (longitudinal rigid body with downwash lag), 6DOF (rigid body with three manual controls), 6DOF ZIRI (the fourteen-state ZIRI6 model with ground effect and wind gradient), the nonlinear 6DOF engine (nonlinear Weissinger wing on section polars) and 6DOF Game (quaternion attitude, sub-stepped Euler integration). The others use fourth-order Runge&ndash;Kutta integration.</p>
<div class="formula">m d<b>v</b>/dt = <b>L</b> + <b>D</b> + <b>T</b> + m<b>g</b></div>
<h2>Lift calculation</h2>
<p>The wing is divided into spanwise elements; each takes its lift and drag coefficients from section polars at its local angle of attack and Reynolds number.</p>
<div class="formula">L = &frac12; &rho; V<sup>2</sup> S C<sub>L</sub>&nbsp;&nbsp;&nbsp;C<sub>Di</sub> = C<sub>L</sub><sup>2</sup> / (&pi; e AR)</div>
<h2>Ground effect</h2>
<p>Close to the water the induced drag falls with the height h over the span b:</p>
<div class="formula">C<sub>Di,ground</sub> = &phi; C<sub>Di</sub>&nbsp;&nbsp;&nbsp;&phi; = (16 h/b)<sup>2</sup> / (1 + (16 h/b)<sup>2</sup>)</div>
<h2>Wing deflection</h2>
<p>The wing is treated as a cantilever beam under its span loading; aeroelastic analyses feed bending and twist back into the lifting line until they balance.</p>
<div class="formula">EI d<sup>2</sup>w/dy<sup>2</sup> = M(y)</div>
<h2>Airfoil-analysis theory</h2>
<p>XFOIL couples a panel method with an integral boundary layer. The Theodorsen, Imai and Moriguchi methods map the airfoil conformally onto a circle; Mizuno's method distributes vorticity linearly on boundary elements. The Qspec full inverse uses conformal mapping, the mixed inverse a constant-source and uniform-vortex panel method.</p>
<h2>Airfoil database</h2>
<p>The catalogue <code>airfoils.sqlite3</code> holds airfoils, coordinates, solvers, analysis runs, polar points and settings. Writes are serialized through one lock, and results for the same conditions are reused.</p>
<h2>Parallel calculation</h2>
<p>XFOIL batches run one XFOIL process per thread; theoretical engines and genetic evaluations run in worker processes started from the program's own executable, exchanging jobs and results over standard input and output.</p>
<h2>Coordinate system</h2>
<table class="spec">
<tr><th>Axis</th><th>Direction</th><th>Color</th></tr>
<tr><td class="k"><span style="color:#e64646;">X</span></td><td>Span (right wing +X)</td><td>Red</td></tr>
<tr><td class="k"><span style="color:#5a96eb;">Y</span></td><td>Fore-aft (aft +Y, nose toward &minus;Y)</td><td>Blue</td></tr>
<tr><td class="k"><span style="color:#5ac85a;">Z</span></td><td>Vertical (up +Z)</td><td>Green</td></tr>
</table>
<p class="small">Internal analyses swap Y and Z (up +Y, aft +Z). The swap is a reflection, so rotations and moments also change sign.</p>
)HTML";

constexpr const char* FAQ = R"HTML(
<p class="lead">Answers to common setup, analysis, design, and simulation questions</p>
<h2>Airfoils and airfoil analysis</h2>
<h3>The program says XFOIL cannot be found</h3>
<p>XFOIL has to be installed separately; on Debian, install it with <code>sudo apt install xfoil</code>. When it is not on the command search path, give its location in the environment variable <code>XFOIL_PATH</code> or with <b>Set xfoil Location...</b> (see Before using the software).</p>
<h3>Some angles do not converge</h3>
<p>Near the stall or at low Reynolds numbers XFOIL may not converge; such points are left out. Smaller angle steps help.</p>
<h3>Where is the Cp distribution?</h3>
<p>Select a result in the analysis history and press <b>Cp Distribution</b> on that engine's page (see View the Cp distribution).</p>
<h3>I want to use analysis results in a spreadsheet</h3>
<p>Export them as CSV (see Export analysis data to CSV).</p>
<h3>Can I make an airfoil from a velocity distribution of my own?</h3>
<p>Yes, with the Qspec inverse design (see Qspec inverse design).</p>
<h2>Aircraft design</h2>
<h3>Can each wing panel have its own airfoil?</h3>
<p>Yes: choose the airfoil of each panel of the multi-panel planform while editing in plan view.</p>
<h3>I want to know what the program calculates</h3>
<p>The Technical Notes page sums up the ideas behind the equations of motion, lift, ground effect and more.</p>
<h2>Simulator</h2>
<h3>The aircraft stalls right after launch</h3>
<p>Pulling the nose up too far right after launch stalls the aircraft. When <b>STALL WARNING: angle of attack is too high</b> appears, lower the nose with Down or S.</p>
<h3>The human-powered aircraft touches the water early</h3>
<p>Adjust the pedal power with Z and X; too much power tires the pilot quickly.</p>
<h2>Automatic calculation and optimization</h2>
<h3>The genetic search does not start</h3>
<p>Only one heavy parallel job runs at a time. Check whether an all-airfoil batch or another such job is running (see Parallel calculation).</p>
<h3>May I close the window while a calculation runs?</h3>
<p>The genetic search goes on when its window is closed and shows its progress in the status bar. To stop it, press <b>Stop</b> in the status bar.</p>
<h2>Operation</h2>
<h3>Japanese text shows as boxes</h3>
<p>Install the Japanese fonts: <code>sudo apt install fonts-noto-cjk</code>.</p>
<h3>The 3D view is black</h3>
<p>A graphics driver with OpenGL 2.1 is needed; check with <code>glxinfo | grep "OpenGL version"</code>.</p>
<h3>Only the XFOIL calculations fail</h3>
<p>Check the location and the version of XFOIL (see Before using the software).</p>
<h2>Distribution</h2>
<h3>May XFOIL be distributed with the program?</h3>
<p>XFOIL is GPL software; follow its terms when you distribute it.</p>
)HTML";

constexpr const char* RESERVE = R"HTML(
<p class="lead">Contact, rights of use, references, and acknowledgements</p>
<h2>Contact</h2>
<p>Send bug reports and comments by mail to <a href="mailto:brisane-calvet@example.org">brisane-calvet@example.org</a>. Please include your Linux version, the text of <b>Help &rarr; About Brisane＋Calvet version-0.05...</b> and the steps that reproduce the problem.</p>
<h2>Copyright and disclaimer</h2>
<p>This software is an aid to design and learning. Do not use its results directly for the design or safety of real aircraft. The authors accept no liability for any damage arising from its use.</p>
<p>It uses XFOIL 6.99 (M. Drela and H. Youngren, GPL; see the <a href="https://web.mit.edu/drela/Public/web/xfoil/">XFOIL home page</a>), Qt 6 (LGPL), SQLite (public domain), Eigen, Boost, NLopt, libzip and the UIUC Airfoil Coordinates Database; their rights and terms remain with their authors.</p>
<h2>References</h2>
<p>The methods rest on the literature of airfoil analysis, propellers and rotors, wing and aircraft aerodynamics, structures, fuselages, flight dynamics, trajectory optimization, and software and data. The complete list is under <b>Help &rarr; References...</b>, where it can also be copied.</p>
<h2>Afterword</h2>
<p>A short flight from a 10 m platform down to the lake shows everything at once: airfoil, planform, balance and piloting. We hope this software helps you try that flight many times at your desk and think about your design.</p>
<h2>Acknowledgements</h2>
<p>We thank everyone who published and supplied airfoil coordinates, analysis methods and material about the venue.</p>
<p style="text-align:center;">Brisane + Calvet version-0.05</p>
)HTML";

}  // namespace

const ManualPages& manual_html_en() {
    static const ManualPages pages = [] {
        ManualPages p;
        const std::pair<const char*, const char*> bodies[] = {
            {"intoro.html", INTORO}, {"setup.html", SETUP},   {"howto.html", HOWTO},
            {"airfoil.html", AIRFOIL}, {"config.html", CONFIG}, {"auto.html", AUTO},
            {"tech.html", TECH},     {"faq.html", FAQ},       {"reserve.html", RESERVE},
        };
        // The page heading; the button titles are shorter for some pages.
        const std::pair<const char*, const char*> headings[] = {
            {"intoro.html", "Introduction"},
            {"setup.html", "Setup and Startup"},
            {"howto.html", "Usage"},
            {"airfoil.html", "Airfoil Analysis"},
            {"config.html", "Editing Aircraft Data"},
            {"auto.html", "Automatic Calculation and Optimization"},
            {"tech.html", "Technical Notes"},
            {"faq.html", "Frequently Asked Questions"},
            {"reserve.html", "Support and Other Information"},
        };
        for (size_t i = 0; i < std::size(bodies); ++i) {
            p.emplace(bodies[i].first, manual_english_page(headings[i].second, bodies[i].second));
        }
        return p;
    }();
    return pages;
}

}  // namespace halvane
